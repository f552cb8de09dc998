<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>Tandem</name>
    <message>
        <source>List Mode infinite</source>
        <translation>Continu</translation>
    </message>
    <message>
        <source>List Mode event</source>
        <translation>Événement</translation>
    </message>
    <message>
        <source>List Mode pevent</source>
        <translatorcomment>The label of recordings made in parking mode.</translatorcomment>
        <translation>Stationnement</translation>
    </message>
    <message>
        <source>List Mode motion</source>
        <translatorcomment>The label of event recordings made in parking mode.</translatorcomment>
        <translation>Événement stationnement</translation>
    </message>
    <message>
        <source>List Btn manual</source>
        <translation>Manuel</translation>
    </message>
    <message>
        <source>Display Front</source>
        <translation>Avant</translation>
    </message>
    <message>
        <source>Display Rear</source>
        <translation>Arrière</translation>
    </message>
    <message>
        <source>Language Changed</source>
        <translation>Tandem se ferme quand vous choisissez une autre langue et s’ouvre dans celle-ci au prochain démarrage.</translation>
    </message>
</context>
<context>
    <name>DiskSelectionViewController</name>
    <message>
        <source>Camera Card</source>
        <translation>Carte de la caméra</translation>
    </message>
    <message>
        <source>A camera card was found. Add its recordings to the list?</source>
        <translation>Une carte de caméra a été trouvée. Ajouter ses enregistrements à la liste ?</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Ajouter</translation>
    </message>
</context>
<context>
    <name>LocaleViewController</name>
    <message>
        <source>Language</source>
        <translation>Langue</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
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
        <translation>À propos de Tandem</translation>
    </message>
    <message>
        <source>Plays the front and rear recordings of a car dash camera side by side, with the G-sensor trace and the GPS position and speed.</source>
        <translation>Lit côte à côte les enregistrements avant et arrière d’une caméra embarquée, avec la courbe du capteur G, la position et la vitesse GPS.</translation>
    </message>
    <message>
        <source>Built with Qt, FFmpeg and OpenAL Soft.</source>
        <translation>Réalisé avec Qt, FFmpeg et OpenAL Soft.</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
</context>
<context>
    <name>Media</name>
    <message>
        <source>List Mode infinite</source>
        <translation>Continu</translation>
    </message>
    <message>
        <source>List Mode event</source>
        <translation>Événement</translation>
    </message>
    <message>
        <source>List Mode pevent</source>
        <translatorcomment>The label of recordings made in parking mode.</translatorcomment>
        <translation>Stationnement</translation>
    </message>
    <message>
        <source>List Mode motion</source>
        <translatorcomment>The label of event recordings made in parking mode.</translatorcomment>
        <translation>Événement stationnement</translation>
    </message>
    <message>
        <source>List Btn manual</source>
        <translation>Manuel</translation>
    </message>
</context>
</TS>
