<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>Tandem</name>
    <message>
        <source>List Mode infinite</source>
        <translation>Continuous</translation>
    </message>
    <message>
        <source>List Mode event</source>
        <translation>Event</translation>
    </message>
    <message>
        <source>List Mode pevent</source>
        <translatorcomment>The label of recordings made in parking mode.</translatorcomment>
        <translation>Parking</translation>
    </message>
    <message>
        <source>List Mode motion</source>
        <translatorcomment>The label of event recordings made in parking mode.</translatorcomment>
        <translation>Parking Event</translation>
    </message>
    <message>
        <source>List Btn manual</source>
        <translation>Manual</translation>
    </message>
    <message>
        <source>Display Front</source>
        <translation>Front</translation>
    </message>
    <message>
        <source>Display Rear</source>
        <translation>Rear</translation>
    </message>
    <message>
        <source>Language Changed</source>
        <translation>Tandem quits when you choose another language and opens in it the next time it starts.</translation>
    </message>
</context>
<context>
    <name>DiskSelectionViewController</name>
    <message>
        <source>Camera Card</source>
        <translation>Camera Card</translation>
    </message>
    <message>
        <source>A camera card was found. Add its recordings to the list?</source>
        <translation>A camera card was found. Add its recordings to the list?</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Add</translation>
    </message>
</context>
<context>
    <name>LocaleViewController</name>
    <message>
        <source>Language</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>InfoViewController</name>
    <message>
        <source>About Tandem</source>
        <translation>About Tandem</translation>
    </message>
    <message>
        <source>Plays the front and rear recordings of a car dash camera side by side, with the G-sensor trace and the GPS position and speed.</source>
        <translation>Plays the front and rear recordings of a car dash camera side by side, with the G-sensor trace and the GPS position and speed.</translation>
    </message>
    <message>
        <source>Built with Qt, FFmpeg and OpenAL Soft.</source>
        <translation>Built with Qt, FFmpeg and OpenAL Soft.</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>Media</name>
    <message>
        <source>List Mode infinite</source>
        <translation>Continuous</translation>
    </message>
    <message>
        <source>List Mode event</source>
        <translation>Event</translation>
    </message>
    <message>
        <source>List Mode pevent</source>
        <translatorcomment>The label of recordings made in parking mode.</translatorcomment>
        <translation>Parking</translation>
    </message>
    <message>
        <source>List Mode motion</source>
        <translatorcomment>The label of event recordings made in parking mode.</translatorcomment>
        <translation>Parking Event</translation>
    </message>
    <message>
        <source>List Btn manual</source>
        <translation>Manual</translation>
    </message>
</context>
<context>
    <name>MainViewController</name>
    <message>
        <source>Elapsed time</source>
        <translation>Elapsed time</translation>
    </message>
    <message>
        <source>Length of the recording</source>
        <translation>Length of the recording</translation>
    </message>
    <message>
        <source>Position in the recording</source>
        <translation>Position in the recording</translation>
    </message>
    <message>
        <source>Previous recording (Up)</source>
        <translation>Previous recording (Up)</translation>
    </message>
    <message>
        <source>Back 2 seconds (Left)</source>
        <translation>Back 2 seconds (Left)</translation>
    </message>
    <message>
        <source>Play or pause (Space)</source>
        <translation>Play or pause (Space)</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Forward 2 seconds (Right)</source>
        <translation>Forward 2 seconds (Right)</translation>
    </message>
    <message>
        <source>Next recording (Down)</source>
        <translation>Next recording (Down)</translation>
    </message>
    <message>
        <source>Sound on or off</source>
        <translation>Sound on or off</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>Speed</translation>
    </message>
    <message>
        <source>Playback speed, from half to twice normal speed; the sound keeps its pitch</source>
        <translation>Playback speed, from half to twice normal speed; the sound keeps its pitch</translation>
    </message>
    <message>
        <source>Normal speed</source>
        <translation>Normal speed</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>Brightness</translation>
    </message>
    <message>
        <source>Reset the brightness</source>
        <translation>Reset the brightness</translation>
    </message>
    <message>
        <source>Contrast</source>
        <translation>Contrast</translation>
    </message>
    <message>
        <source>Reset the contrast</source>
        <translation>Reset the contrast</translation>
    </message>
    <message>
        <source>Mirror the large picture</source>
        <translation>Mirror the large picture</translation>
    </message>
    <message>
        <source>Turn the large picture upside down</source>
        <translation>Turn the large picture upside down</translation>
    </message>
    <message>
        <source>Swap the pictures</source>
        <translation>Swap the pictures</translation>
    </message>
    <message>
        <source>Full screen (F)</source>
        <translation>Full screen (F)</translation>
    </message>
    <message>
        <source>Mirror the small picture</source>
        <translation>Mirror the small picture</translation>
    </message>
    <message>
        <source>Turn the small picture upside down</source>
        <translation>Turn the small picture upside down</translation>
    </message>
    <message>
        <source>G-sensor</source>
        <translation>G-sensor</translation>
    </message>
    <message>
        <source>G-sensor trace of the recording</source>
        <translation>G-sensor trace of the recording</translation>
    </message>
    <message>
        <source>GPS fix</source>
        <translation>GPS fix</translation>
    </message>
    <message>
        <source>Latitude</source>
        <translation>Latitude</translation>
    </message>
    <message>
        <source>Longitude</source>
        <translation>Longitude</translation>
    </message>
    <message>
        <source>GPS speed</source>
        <translation>GPS speed</translation>
    </message>
    <message>
        <source>Switch between km/h and mph</source>
        <translation>Switch between km/h and mph</translation>
    </message>
    <message>
        <source>Show the map (M)</source>
        <translation>Show the map (M)</translation>
    </message>
    <message>
        <source>Close the map (M)</source>
        <translation>Close the map (M)</translation>
    </message>
    <message>
        <source>Show only continuous recordings</source>
        <translation>Show only continuous recordings</translation>
    </message>
    <message>
        <source>Show only event recordings</source>
        <translation>Show only event recordings</translation>
    </message>
    <message>
        <source>Show only parking recordings</source>
        <translation>Show only parking recordings</translation>
    </message>
    <message>
        <source>Show only parking event recordings</source>
        <translation>Show only parking event recordings</translation>
    </message>
    <message>
        <source>Show only manual recordings</source>
        <translation>Show only manual recordings</translation>
    </message>
    <message>
        <source>Add folders or recordings</source>
        <translation>Add folders or recordings</translation>
    </message>
    <message>
        <source>Copy the checked recordings to a folder</source>
        <translation>Copy the checked recordings to a folder</translation>
    </message>
    <message>
        <source>Save the pictures shown as JPEG files</source>
        <translation>Save the pictures shown as JPEG files</translation>
    </message>
    <message>
        <source>Delete (not available)</source>
        <translation>Delete (not available)</translation>
    </message>
    <message>
        <source>Camera settings</source>
        <translation>Camera settings</translation>
    </message>
    <message>
        <source>About Tandem</source>
        <translation>About Tandem</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>Web site</source>
        <translation>Web site</translation>
    </message>
    <message>
        <source>Double-click a recording to play it; drop folders or files here to add them</source>
        <translation>Double-click a recording to play it; drop folders or files here to add them</translation>
    </message>
    <message>
        <source>Recordings (*.mp4)</source>
        <translation>Recordings (*.mp4)</translation>
    </message>
    <message>
        <source>Add Folders or Recordings</source>
        <translation>Add Folders or Recordings</translation>
    </message>
</context>
<context>
    <name>RecordingsTableModel</name>
    <message>
        <source>Mode</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Copy</translation>
    </message>
</context>
<context>
    <name>SettingViewController</name>
    <message>
        <source>Camera Settings</source>
        <translation>Camera Settings</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>English</source>
        <translation>English</translation>
    </message>
    <message>
        <source>Korean</source>
        <translation>Korean</translation>
    </message>
    <message>
        <source>GPS speed unit</source>
        <translation>GPS speed unit</translation>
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
        <translation>Microphone level</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>Low</translation>
    </message>
    <message>
        <source>High</source>
        <translation>High</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Medium</translation>
    </message>
    <message>
        <source>Speaker volume</source>
        <translation>Speaker volume</translation>
    </message>
    <message>
        <source>Screen time-out</source>
        <translation>Screen time-out</translation>
    </message>
    <message>
        <source>Always on</source>
        <translation>Always on</translation>
    </message>
    <message>
        <source>1 minute</source>
        <translation>1 minute</translation>
    </message>
    <message>
        <source>3 minutes</source>
        <translation>3 minutes</translation>
    </message>
    <message>
        <source>5 minutes</source>
        <translation>5 minutes</translation>
    </message>
    <message>
        <source>10 minutes</source>
        <translation>10 minutes</translation>
    </message>
    <message>
        <source>Video quality</source>
        <translation>Video quality</translation>
    </message>
    <message>
        <source>Impact sensitivity while driving</source>
        <translation>Impact sensitivity while driving</translation>
    </message>
    <message>
        <source>Front LED</source>
        <translation>Front LED</translation>
    </message>
    <message>
        <source>On</source>
        <translation>On</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>Driver assistance alert</source>
        <translation>Driver assistance alert</translation>
    </message>
    <message>
        <source>Camera clock</source>
        <translation>Camera clock</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>Time zone</source>
        <translation>Time zone</translation>
    </message>
    <message>
        <source>Summer time</source>
        <translation>Summer time</translation>
    </message>
    <message>
        <source>Sync with This Computer</source>
        <translation>Sync with This Computer</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Apply</translation>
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
        <translation>%1 files copied, %2 skipped or failed</translation>
    </message>
    <message>
        <source>Choose a folder for the copies</source>
        <translation>Choose a folder for the copies</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Save Snapshot</source>
        <translation>Save Snapshot</translation>
    </message>
    <message>
        <source>%1 already exists. Do you want to replace it?</source>
        <translation>%1 already exists. Do you want to replace it?</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>Replace</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>MapViewController</name>
    <message>
        <source>Map</source>
        <translation>Map</translation>
    </message>
    <message>
        <source>Show route</source>
        <translation>Show route</translation>
    </message>
    <message>
        <source>Draw the recording's GPS fixes as a line under the pin</source>
        <translation>Draw the recording's GPS fixes as a line under the pin</translation>
    </message>
    <message>
        <source>Switch between km/h and mph</source>
        <translation>Switch between km/h and mph</translation>
    </message>
</context>
</TS>
