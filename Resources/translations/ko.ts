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
</TS>
