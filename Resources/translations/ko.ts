<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>Tandem</name>
    <message>
        <source>List Mode infinite</source>
        <translation>상시</translation>
    </message>
    <message>
        <source>List Mode event</source>
        <translation>이벤트</translation>
    </message>
    <message>
        <source>List Mode pevent</source>
        <translatorcomment>The label of recordings made in parking mode.</translatorcomment>
        <translation>주차</translation>
    </message>
    <message>
        <source>List Mode motion</source>
        <translatorcomment>The label of event recordings made in parking mode.</translatorcomment>
        <translation>주차 이벤트</translation>
    </message>
    <message>
        <source>List Btn manual</source>
        <translation>수동</translation>
    </message>
    <message>
        <source>Display Front</source>
        <translation>전방</translation>
    </message>
    <message>
        <source>Display Rear</source>
        <translation>후방</translation>
    </message>
    <message>
        <source>Language Changed</source>
        <translation>다른 언어를 선택하면 Tandem이 종료되고, 다음에 시작할 때 그 언어로 열립니다.</translation>
    </message>
</context>
<context>
    <name>DiskSelectionViewController</name>
    <message>
        <source>Camera Card</source>
        <translation>카메라 카드</translation>
    </message>
    <message>
        <source>A camera card was found. Add its recordings to the list?</source>
        <translation>카메라 카드를 찾았습니다. 카드의 녹화 파일을 목록에 추가할까요?</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>추가</translation>
    </message>
</context>
<context>
    <name>LocaleViewController</name>
    <message>
        <source>Language</source>
        <translation>언어</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>확인</translation>
    </message>
</context>
<context>
    <name>InfoViewController</name>
    <message>
        <source>About Tandem</source>
        <translation>Tandem 정보</translation>
    </message>
    <message>
        <source>Plays the front and rear recordings of a car dash camera side by side, with the G-sensor trace and the GPS position and speed.</source>
        <translation>차량용 블랙박스의 전방과 후방 녹화 영상을 나란히 재생하고, G 센서 그래프와 GPS 위치 및 속도를 보여 줍니다.</translation>
    </message>
    <message>
        <source>Built with Qt, FFmpeg and OpenAL Soft.</source>
        <translation>Qt, FFmpeg, OpenAL Soft로 만들었습니다.</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>닫기</translation>
    </message>
</context>
<context>
    <name>Media</name>
    <message>
        <source>List Mode infinite</source>
        <translation>상시</translation>
    </message>
    <message>
        <source>List Mode event</source>
        <translation>이벤트</translation>
    </message>
    <message>
        <source>List Mode pevent</source>
        <translatorcomment>The label of recordings made in parking mode.</translatorcomment>
        <translation>주차</translation>
    </message>
    <message>
        <source>List Mode motion</source>
        <translatorcomment>The label of event recordings made in parking mode.</translatorcomment>
        <translation>주차 이벤트</translation>
    </message>
    <message>
        <source>List Btn manual</source>
        <translation>수동</translation>
    </message>
</context>
<context>
    <name>MainViewController</name>
    <message>
        <source>The archive: every drive kept, found by place, time and event</source>
        <translation>보관함: 모든 주행을 보관하고 장소, 시간, 이벤트로 찾습니다</translation>
    </message>
    <message>
        <source>Elapsed time</source>
        <translation>경과 시간</translation>
    </message>
    <message>
        <source>Length of the recording</source>
        <translation>녹화 길이</translation>
    </message>
    <message>
        <source>Position in the recording</source>
        <translation>녹화 내 위치</translation>
    </message>
    <message>
        <source>Previous recording (Up)</source>
        <translation>이전 녹화 (위쪽 화살표)</translation>
    </message>
    <message>
        <source>Back 2 seconds (Left)</source>
        <translation>2초 뒤로 (왼쪽 화살표)</translation>
    </message>
    <message>
        <source>Play or pause (Space)</source>
        <translation>재생 또는 일시 정지 (스페이스)</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>정지</translation>
    </message>
    <message>
        <source>Forward 2 seconds (Right)</source>
        <translation>2초 앞으로 (오른쪽 화살표)</translation>
    </message>
    <message>
        <source>Next recording (Down)</source>
        <translation>다음 녹화 (아래쪽 화살표)</translation>
    </message>
    <message>
        <source>Sound on or off</source>
        <translation>소리 켜기 또는 끄기</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>볼륨</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>속도</translation>
    </message>
    <message>
        <source>Playback speed, from half to twice normal speed; the sound keeps its pitch</source>
        <translation>재생 속도 (보통 속도의 절반부터 두 배까지). 소리의 음높이는 그대로 유지됩니다</translation>
    </message>
    <message>
        <source>Normal speed</source>
        <translation>보통 속도</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>밝기</translation>
    </message>
    <message>
        <source>Reset the brightness</source>
        <translation>밝기 초기화</translation>
    </message>
    <message>
        <source>Contrast</source>
        <translation>대비</translation>
    </message>
    <message>
        <source>Reset the contrast</source>
        <translation>대비 초기화</translation>
    </message>
    <message>
        <source>Mirror the large picture</source>
        <translation>큰 화면 좌우 반전</translation>
    </message>
    <message>
        <source>Turn the large picture upside down</source>
        <translation>큰 화면 상하 반전</translation>
    </message>
    <message>
        <source>Swap the pictures</source>
        <translation>화면 바꾸기</translation>
    </message>
    <message>
        <source>Full screen (F)</source>
        <translation>전체 화면 (F)</translation>
    </message>
    <message>
        <source>Mirror the small picture</source>
        <translation>작은 화면 좌우 반전</translation>
    </message>
    <message>
        <source>Turn the small picture upside down</source>
        <translation>작은 화면 상하 반전</translation>
    </message>
    <message>
        <source>G-sensor</source>
        <translation>G 센서</translation>
    </message>
    <message>
        <source>G-sensor trace of the recording</source>
        <translation>녹화의 G 센서 그래프</translation>
    </message>
    <message>
        <source>GPS fix</source>
        <translation>GPS 수신</translation>
    </message>
    <message>
        <source>Latitude</source>
        <translation>위도</translation>
    </message>
    <message>
        <source>Longitude</source>
        <translation>경도</translation>
    </message>
    <message>
        <source>GPS speed</source>
        <translation>GPS 속도</translation>
    </message>
    <message>
        <source>Switch between km/h and mph</source>
        <translation>km/h와 mph 전환</translation>
    </message>
    <message>
        <source>Show the map (M)</source>
        <translation>지도 보기 (M)</translation>
    </message>
    <message>
        <source>Close the map (M)</source>
        <translation>지도 닫기 (M)</translation>
    </message>
    <message>
        <source>Show only continuous recordings</source>
        <translation>상시 녹화만 보기</translation>
    </message>
    <message>
        <source>Show only event recordings</source>
        <translation>이벤트 녹화만 보기</translation>
    </message>
    <message>
        <source>Show only parking recordings</source>
        <translation>주차 녹화만 보기</translation>
    </message>
    <message>
        <source>Show only parking event recordings</source>
        <translation>주차 이벤트 녹화만 보기</translation>
    </message>
    <message>
        <source>Show only manual recordings</source>
        <translation>수동 녹화만 보기</translation>
    </message>
    <message>
        <source>Add folders or recordings</source>
        <translation>폴더 또는 녹화 추가</translation>
    </message>
    <message>
        <source>Copy the checked recordings to a folder</source>
        <translation>선택한 녹화를 폴더에 복사</translation>
    </message>
    <message>
        <source>Save the pictures shown as JPEG files</source>
        <translation>표시된 화면을 JPEG 파일로 저장</translation>
    </message>
    <message>
        <source>Delete (not available)</source>
        <translation>삭제 (사용할 수 없음)</translation>
    </message>
    <message>
        <source>Camera settings</source>
        <translation>카메라 설정</translation>
    </message>
    <message>
        <source>About Tandem</source>
        <translation>Tandem 정보</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>언어</translation>
    </message>
    <message>
        <source>Web site</source>
        <translation>웹 사이트</translation>
    </message>
    <message>
        <source>Double-click a recording to play it; drop folders or files here to add them</source>
        <translation>녹화를 두 번 클릭하면 재생됩니다. 폴더나 파일을 여기에 끌어다 놓으면 추가됩니다</translation>
    </message>
    <message>
        <source>Recordings (*.mp4)</source>
        <translation>녹화 (*.mp4)</translation>
    </message>
    <message>
        <source>Add Folders or Recordings</source>
        <translation>폴더 또는 녹화 추가</translation>
    </message>
    <message>
        <source>In</source>
        <translation>시작점</translation>
    </message>
    <message>
        <source>Mark in: the export span starts here (I)</source>
        <translation>시작점: 내보낼 구간이 여기서 시작합니다 (I)</translation>
    </message>
    <message>
        <source>Out</source>
        <translation>끝점</translation>
    </message>
    <message>
        <source>Mark out: the export span ends here (O)</source>
        <translation>끝점: 내보낼 구간이 여기서 끝납니다 (O)</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>지우기</translation>
    </message>
    <message>
        <source>Clear the export span&apos;s marks (Escape)</source>
        <translation>내보낼 구간 표시 지우기 (Esc)</translation>
    </message>
    <message>
        <source>Group by trip</source>
        <translation>주행별로 묶기</translation>
    </message>
    <message>
        <source>Show the recordings under the drives they make up</source>
        <translation>녹화를 해당 주행 아래에 묶어 표시</translation>
    </message>
    <message>
        <source>Speed over the whole recording, from its GPS fixes</source>
        <translation>GPS 위치로 구한 녹화 전체의 속도</translation>
    </message>
    <message>
        <source>Export…</source>
        <translation>내보내기…</translation>
    </message>
    <message>
        <source>Marked span of the playing recording: %1 to %2</source>
        <translation>재생 중인 녹화의 표시 구간: %1 ~ %2</translation>
    </message>
    <message>
        <source>Checked recordings, each whole: %1</source>
        <translation>체크한 녹화 전체: %1</translation>
    </message>
    <message>
        <source>Event recording at %1</source>
        <translation>%1 이벤트 녹화</translation>
    </message>
    <message>
        <source>Jolt %1 g at %2</source>
        <translation>%2 충격 %1 g</translation>
    </message>
    <message>
        <source>Hard braking %1 g at %2</source>
        <translation>%2 급제동 %1 g</translation>
    </message>
    <message>
        <source>Cannot play %1</source>
        <translation>%1을(를) 재생할 수 없습니다</translation>
    </message>
    <message>
        <source>Damaged recording</source>
        <translation>손상된 녹화</translation>
    </message>
    <message>
        <source>%1 cannot play as it is.</source>
        <translation>%1은(는) 이대로는 재생할 수 없습니다.</translation>
    </message>
    <message>
        <source>Repair builds a playable copy beside it from what the file still holds; the original stays as it is.</source>
        <translation>복구하면 파일에 남은 내용으로 재생할 수 있는 사본을 옆에 만듭니다. 원본은 그대로 둡니다.</translation>
    </message>
    <message>
        <source>Repair</source>
        <translation>복구</translation>
    </message>
    <message>
        <source>Repairing %1…</source>
        <translation>%1 복구 중…</translation>
    </message>
    <message>
        <source>Cannot repair: %1 — %2</source>
        <translation>복구할 수 없습니다: %1 — %2</translation>
    </message>
    <message>
        <source>Repaired: %1</source>
        <translation>복구됨: %1</translation>
    </message>
    <message>
        <source>the file could not be read to its end; was the card removed?</source>
        <translation>파일을 끝까지 읽을 수 없습니다. 카드가 제거되었습니까?</translation>
    </message>
    <message>
        <source>nothing in it can be recovered</source>
        <translation>복구할 수 있는 내용이 없습니다</translation>
    </message>
    <message>
        <source>no healthy recording of the same camera lies beside it to learn from</source>
        <translation>참고할 같은 카메라의 정상 녹화가 옆에 없습니다</translation>
    </message>
    <message>
        <source>the healthy recording beside it does not fit it</source>
        <translation>옆의 정상 녹화가 이 파일과 맞지 않습니다</translation>
    </message>
    <message>
        <source>a file already has the repaired copy&apos;s name</source>
        <translation>복구된 사본의 이름을 가진 파일이 이미 있습니다</translation>
    </message>
    <message>
        <source>the copy cannot be written beside it</source>
        <translation>옆에 사본을 쓸 수 없습니다</translation>
    </message>
    <message>
        <source>it could not be repaired</source>
        <translation>복구할 수 없었습니다</translation>
    </message>
    <message>
        <source>Cannot play: %1 — %2</source>
        <translation>재생할 수 없습니다: %1 — %2</translation>
    </message>
    <message>
        <source>the file is not there any more</source>
        <translation>파일이 더 이상 없습니다</translation>
    </message>
    <message>
        <source>the file cannot be read (no permission)</source>
        <translation>파일을 읽을 수 없습니다(권한 없음)</translation>
    </message>
    <message>
        <source>the file is empty</source>
        <translation>파일이 비어 있습니다</translation>
    </message>
    <message>
        <source>the file is not a recording</source>
        <translation>녹화 파일이 아닙니다</translation>
    </message>
    <message>
        <source>the recording is damaged; it can be repaired</source>
        <translation>녹화 파일이 손상되었습니다. 복구할 수 있습니다</translation>
    </message>
    <message>
        <source>its rear file is damaged</source>
        <translation>후방 파일이 손상되었습니다</translation>
    </message>
    <message>
        <source>its pictures and sound cannot be decoded</source>
        <translation>영상과 소리를 디코딩할 수 없습니다</translation>
    </message>
    <message>
        <source>Skipped: %1 — %2</source>
        <translation>건너뜀: %1 — %2</translation>
    </message>
    <message>
        <source>No fix</source>
        <translation>위치 없음</translation>
    </message>
    <message>
        <source>No recordings in %1</source>
        <translation>%1에 녹화 파일이 없습니다</translation>
    </message>
    <message>
        <source>%1 is not a recording</source>
        <translation>%1은(는) 녹화 파일이 아닙니다</translation>
    </message>
    <message>
        <source>%1 is not there</source>
        <translation>%1을(를) 찾을 수 없습니다</translation>
    </message>
</context>
<context>
    <name>RecordingsTableModel</name>
    <message>
        <source>Mode</source>
        <translation>모드</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>날짜</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>시간</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>크기</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>복사</translation>
    </message>
    <message>
        <source>The file is empty.</source>
        <translation>파일이 비어 있습니다.</translation>
    </message>
    <message>
        <source>The recording was cut off and cannot play as it is; it can be repaired.</source>
        <translation>녹화가 도중에 끊겨 이대로는 재생할 수 없습니다. 복구할 수 있습니다.</translation>
    </message>
    <message>
        <source>Part of the recording is missing from its index; it can be repaired.</source>
        <translation>녹화의 일부가 색인에서 빠져 있습니다. 복구할 수 있습니다.</translation>
    </message>
    <message>
        <source>The end of the recording was cut off; it can be repaired.</source>
        <translation>녹화의 끝부분이 잘렸습니다. 복구할 수 있습니다.</translation>
    </message>
    <message>
        <source>Rear: %1</source>
        <translation>후방: %1</translation>
    </message>
    <message>
        <source>Front: %1</source>
        <translation>전방: %1</translation>
    </message>
    <message>
        <source>The file is not a recording.</source>
        <translation>녹화 파일이 아닙니다.</translation>
    </message>
</context>
<context>
    <name>SettingViewController</name>
    <message>
        <source>Camera Settings</source>
        <translation>카메라 설정</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>언어</translation>
    </message>
    <message>
        <source>English</source>
        <translation>영어</translation>
    </message>
    <message>
        <source>Korean</source>
        <translation>한국어</translation>
    </message>
    <message>
        <source>GPS speed unit</source>
        <translation>GPS 속도 단위</translation>
    </message>
    <message>
        <source>km/h</source>
        <translation>km/h</translation>
    </message>
    <message>
        <source>mph</source>
        <translation>mph</translation>
    </message>
    <message>
        <source>Microphone level</source>
        <translation>마이크 레벨</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>낮음</translation>
    </message>
    <message>
        <source>High</source>
        <translation>높음</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>중간</translation>
    </message>
    <message>
        <source>Speaker volume</source>
        <translation>스피커 볼륨</translation>
    </message>
    <message>
        <source>Screen time-out</source>
        <translation>화면 꺼짐 시간</translation>
    </message>
    <message>
        <source>Always on</source>
        <translation>항상 켜짐</translation>
    </message>
    <message>
        <source>1 minute</source>
        <translation>1분</translation>
    </message>
    <message>
        <source>3 minutes</source>
        <translation>3분</translation>
    </message>
    <message>
        <source>5 minutes</source>
        <translation>5분</translation>
    </message>
    <message>
        <source>10 minutes</source>
        <translation>10분</translation>
    </message>
    <message>
        <source>Video quality</source>
        <translation>영상 화질</translation>
    </message>
    <message>
        <source>Impact sensitivity while driving</source>
        <translation>주행 중 충격 감도</translation>
    </message>
    <message>
        <source>Front LED</source>
        <translation>전면 LED</translation>
    </message>
    <message>
        <source>On</source>
        <translation>켜짐</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>꺼짐</translation>
    </message>
    <message>
        <source>Driver assistance alert</source>
        <translation>운전자 보조 경고</translation>
    </message>
    <message>
        <source>Camera clock</source>
        <translation>카메라 시계</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>날짜</translation>
    </message>
    <message>
        <source>Time zone</source>
        <translation>시간대</translation>
    </message>
    <message>
        <source>Summer time</source>
        <translation>서머타임</translation>
    </message>
    <message>
        <source>Sync with This Computer</source>
        <translation>이 컴퓨터와 동기화</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>적용</translation>
    </message>
    <message>
        <source>GMT</source>
        <translation>GMT</translation>
    </message>
    <message>
        <source>GMT%1</source>
        <translation>GMT%1</translation>
    </message>
</context>
<context>
    <name>FileOperationsController</name>
    <message>
        <source>%1 files copied, %2 skipped or failed</source>
        <translation>파일 %1개 복사됨, %2개 건너뜀 또는 실패</translation>
    </message>
    <message>
        <source>Choose a folder for the copies</source>
        <translation>복사본을 저장할 폴더를 선택하세요</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>저장</translation>
    </message>
    <message>
        <source>Save Snapshot</source>
        <translation>스냅샷 저장</translation>
    </message>
    <message>
        <source>%1 already exists. Do you want to replace it?</source>
        <translation>%1이(가) 이미 있습니다. 바꾸시겠습니까?</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>바꾸기</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Also save front and rear side by side</source>
        <translation>전방과 후방을 나란히 놓은 사진도 저장</translation>
    </message>
    <message>
        <source>No snapshot saved: %1 cannot be written</source>
        <translation>스냅샷을 저장하지 못했습니다: %1에 쓸 수 없습니다</translation>
    </message>
    <message>
        <source>Snapshot saved: %1</source>
        <translation>스냅샷 저장됨: %1</translation>
    </message>
    <message>
        <source>Camera settings: insert the camera&apos;s memory card to change them</source>
        <translation>카메라 설정: 변경하려면 카메라의 메모리 카드를 넣으세요</translation>
    </message>
</context>
<context>
    <name>MapViewController</name>
    <message>
        <source>Map</source>
        <translation>지도</translation>
    </message>
    <message>
        <source>Show route</source>
        <translation>경로 표시</translation>
    </message>
    <message>
        <source>Draw the recording's GPS fixes as a line under the pin</source>
        <translation>녹화의 GPS 위치를 핀 아래에 선으로 그립니다</translation>
    </message>
    <message>
        <source>Switch between km/h and mph</source>
        <translation>km/h와 mph 전환</translation>
    </message>
    <message>
        <source>No map: %1</source>
        <translation>지도 없음: %1</translation>
    </message>
    <message>
        <source>No fix</source>
        <translation>위치 없음</translation>
    </message>
</context>
<context>
    <name>ExportViewController</name>
    <message>
        <source>Export</source>
        <translation>내보내기</translation>
    </message>
    <message>
        <source>What to write</source>
        <translation>만들 파일</translation>
    </message>
    <message>
        <source>Originals: each camera&apos;s recording copied untouched, with GPX, KML and checksums</source>
        <translation>원본: 각 카메라의 녹화를 그대로 복사하고 GPX, KML, 체크섬을 함께 저장</translation>
    </message>
    <message>
        <source>One video of both cameras, for anyone to play</source>
        <translation>두 카메라를 담은 하나의 동영상, 어디서나 재생 가능</translation>
    </message>
    <message>
        <source>Layout:</source>
        <translation>배치:</translation>
    </message>
    <message>
        <source>Rear inside the front</source>
        <translation>전방 화면 안에 후방</translation>
    </message>
    <message>
        <source>Side by side</source>
        <translation>나란히</translation>
    </message>
    <message>
        <source>Front above rear</source>
        <translation>전방 위, 후방 아래</translation>
    </message>
    <message>
        <source>Mirror the rear picture</source>
        <translation>후방 화면 좌우 반전</translation>
    </message>
    <message>
        <source>Show date, time, speed, place and mode</source>
        <translation>날짜, 시각, 속도, 위치, 모드 표시</translation>
    </message>
    <message>
        <source>Folder:</source>
        <translation>폴더:</translation>
    </message>
    <message>
        <source>Choose…</source>
        <translation>선택…</translation>
    </message>
    <message>
        <source>Export To</source>
        <translation>내보낼 위치</translation>
    </message>
    <message>
        <source>Choose an existing folder to export to.</source>
        <translation>내보낼 기존 폴더를 선택하세요.</translation>
    </message>
    <message>
        <source>Exporting…</source>
        <translation>내보내는 중…</translation>
    </message>
    <message>
        <source>About %1 s left</source>
        <translation>약 %1초 남음</translation>
    </message>
    <message>
        <source>About %1 min left</source>
        <translation>약 %1분 남음</translation>
    </message>
    <message>
        <source>Exported into %1 (files: %2)</source>
        <translation>%1에 내보냄 (파일: %2)</translation>
    </message>
    <message>
        <source>The files of the recordings exported before it stay (files: %1).</source>
        <translation>앞서 내보낸 녹화의 파일은 그대로 남습니다 (파일: %1).</translation>
    </message>
    <message>
        <source>Export cancelled; it left no file behind.</source>
        <translation>내보내기를 취소했습니다. 남은 파일은 없습니다.</translation>
    </message>
    <message>
        <source>Export failed: %1</source>
        <translation>내보내기 실패: %1</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>닫기</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
</context>
<context>
    <name>SeekBar</name>
    <message>
        <source>Start of the export span: drag to move it</source>
        <translation>내보낼 구간의 시작: 끌어서 옮깁니다</translation>
    </message>
    <message>
        <source>End of the export span: drag to move it</source>
        <translation>내보낼 구간의 끝: 끌어서 옮깁니다</translation>
    </message>
</context>
<context>
    <name>SpeedLaneView</name>
    <message>
        <source>No GPS</source>
        <translation>GPS 없음</translation>
    </message>
</context>
<context>
    <name>TripTableModel</name>
    <message numerus="yes">
        <source>Trip from %1 to %2, %3 long: %n recording(s), double-click to open or close</source>
        <translation>
            <numerusform>%1부터 %2까지의 주행, 길이 %3: 녹화 %n개, 두 번 클릭하여 열거나 닫기</numerusform>
        </translation>
    </message>
    <message>
        <source>Trip %1</source>
        <translation>주행 %1</translation>
    </message>
    <message>
        <source>No fix</source>
        <translation>위치 없음</translation>
    </message>
</context>
<context>
    <name>ArchiveViewController</name>
    <message>
        <source>Archive</source>
        <translation>보관함</translation>
    </message>
    <message>
        <source>From</source>
        <translation>시작</translation>
    </message>
    <message>
        <source>To</source>
        <translation>끝</translation>
    </message>
    <message>
        <source>Any moment</source>
        <translation>모든 순간</translation>
    </message>
    <message>
        <source>Jolts</source>
        <translation>충격</translation>
    </message>
    <message>
        <source>Hard braking</source>
        <translation>급제동</translation>
    </message>
    <message>
        <source>Event recordings</source>
        <translation>이벤트 녹화</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>찾기</translation>
    </message>
    <message>
        <source>Find the moments of these dates; a click on the map finds what passed there, Shift and a drag on it what passed inside the box drawn</source>
        <translation>이 날짜의 순간을 찾습니다. 지도를 클릭하면 그곳을 지난 순간을, Shift를 누른 채 끌면 그린 상자 안을 지난 순간을 찾습니다</translation>
    </message>
    <message>
        <source>Show in the list</source>
        <translation>목록에 표시</translation>
    </message>
    <message>
        <source>List the archived recordings of these dates in the main window, as a card&apos;s</source>
        <translation>이 날짜에 보관된 녹화를 카드의 녹화처럼 주 창의 목록에 표시합니다</translation>
    </message>
    <message>
        <source>No recordings archived in these dates</source>
        <translation>이 날짜에 보관된 녹화가 없습니다</translation>
    </message>
    <message>
        <source>Find in view</source>
        <translation>보이는 영역에서 찾기</translation>
    </message>
    <message>
        <source>Find what passed inside the part of the map shown</source>
        <translation>표시된 지도 영역을 지난 순간을 찾습니다</translation>
    </message>
    <message>
        <source>Import card</source>
        <translation>카드 가져오기</translation>
    </message>
    <message>
        <source>Click a moment to play it</source>
        <translation>순간을 클릭하면 재생합니다</translation>
    </message>
    <message>
        <source>Change…</source>
        <translation>변경…</translation>
    </message>
    <message>
        <source>Choose the archive folder</source>
        <translation>보관함 폴더 선택</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>시각</translation>
    </message>
    <message>
        <source>Event</source>
        <translation>이벤트</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>속도</translation>
    </message>
    <message>
        <source>Recording</source>
        <translation>녹화</translation>
    </message>
    <message>
        <source>The archive folder</source>
        <translation>보관함 폴더</translation>
    </message>
    <message>
        <source>Choose a card or folder to import into the archive</source>
        <translation>보관함으로 가져올 카드나 폴더를 선택합니다</translation>
    </message>
    <message>
        <source>Import %1 into the archive</source>
        <translation>%1을(를) 보관함으로 가져오기</translation>
    </message>
    <message>
        <source>Choose a card or folder to import</source>
        <translation>가져올 카드나 폴더 선택</translation>
    </message>
    <message>
        <source>Importing %1…</source>
        <translation>%1 가져오는 중…</translation>
    </message>
    <message>
        <source>Importing: %1 of %2 files</source>
        <translation>가져오는 중: 파일 %2개 중 %1개</translation>
    </message>
    <message>
        <source>%1 s left</source>
        <translation>%1초 남음</translation>
    </message>
    <message>
        <source>Import stopped: %1</source>
        <translation>가져오기 중단: %1</translation>
    </message>
    <message>
        <source>Import cancelled; the next import carries on</source>
        <translation>가져오기를 취소했습니다. 다음 가져오기에서 이어집니다</translation>
    </message>
    <message>
        <source>Imported: %1 files copied, %2 already in the archive</source>
        <translation>가져오기 완료: 파일 %1개 복사, %2개는 이미 보관함에 있음</translation>
    </message>
    <message>
        <source>Finding…</source>
        <translation>찾는 중…</translation>
    </message>
    <message>
        <source>Jolt</source>
        <translation>충격</translation>
    </message>
    <message>
        <source>Event recording</source>
        <translation>이벤트 녹화</translation>
    </message>
    <message>
        <source>%1 moments found</source>
        <translation>순간 %1개 찾음</translation>
    </message>
</context>
<context>
    <name>TileServerCheck</name>
    <message>
        <source>No map: the map server cannot be reached (%1). Check the network connection.</source>
        <translation>지도 없음: 지도 서버에 연결할 수 없습니다 (%1). 네트워크 연결을 확인하세요.</translation>
    </message>
</context>
</TS>
