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
</TS>
