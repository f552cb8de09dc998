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
<context>
    <name>MainViewController</name>
    <message>
        <source>The archive: every drive kept, found by place, time and event</source>
        <translation>Les archives : chaque trajet conservé, retrouvé par lieu, date et événement</translation>
    </message>
    <message>
        <source>Elapsed time</source>
        <translation>Temps écoulé</translation>
    </message>
    <message>
        <source>Length of the recording</source>
        <translation>Durée de l’enregistrement</translation>
    </message>
    <message>
        <source>Position in the recording</source>
        <translation>Position dans l’enregistrement</translation>
    </message>
    <message>
        <source>Previous recording (Up)</source>
        <translation>Enregistrement précédent (Haut)</translation>
    </message>
    <message>
        <source>Back 2 seconds (Left)</source>
        <translation>Reculer de 2 secondes (Gauche)</translation>
    </message>
    <message>
        <source>Play or pause (Space)</source>
        <translation>Lecture ou pause (Espace)</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Arrêt</translation>
    </message>
    <message>
        <source>Forward 2 seconds (Right)</source>
        <translation>Avancer de 2 secondes (Droite)</translation>
    </message>
    <message>
        <source>Next recording (Down)</source>
        <translation>Enregistrement suivant (Bas)</translation>
    </message>
    <message>
        <source>Sound on or off</source>
        <translation>Son activé ou coupé</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>Vitesse</translation>
    </message>
    <message>
        <source>Playback speed, from half to twice normal speed; the sound keeps its pitch</source>
        <translation>Vitesse de lecture, de la moitié au double de la normale ; le son garde sa hauteur</translation>
    </message>
    <message>
        <source>Normal speed</source>
        <translation>Vitesse normale</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>Luminosité</translation>
    </message>
    <message>
        <source>Reset the brightness</source>
        <translation>Rétablir la luminosité</translation>
    </message>
    <message>
        <source>Contrast</source>
        <translation>Contraste</translation>
    </message>
    <message>
        <source>Reset the contrast</source>
        <translation>Rétablir le contraste</translation>
    </message>
    <message>
        <source>Mirror the large picture</source>
        <translation>Retourner la grande image horizontalement</translation>
    </message>
    <message>
        <source>Turn the large picture upside down</source>
        <translation>Retourner la grande image verticalement</translation>
    </message>
    <message>
        <source>Swap the pictures</source>
        <translation>Échanger les images</translation>
    </message>
    <message>
        <source>Full screen (F)</source>
        <translation>Plein écran (F)</translation>
    </message>
    <message>
        <source>Mirror the small picture</source>
        <translation>Retourner la petite image horizontalement</translation>
    </message>
    <message>
        <source>Turn the small picture upside down</source>
        <translation>Retourner la petite image verticalement</translation>
    </message>
    <message>
        <source>G-sensor</source>
        <translation>Capteur G</translation>
    </message>
    <message>
        <source>G-sensor trace of the recording</source>
        <translation>Courbe du capteur G de l’enregistrement</translation>
    </message>
    <message>
        <source>GPS fix</source>
        <translation>Réception GPS</translation>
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
        <translation>Vitesse GPS</translation>
    </message>
    <message>
        <source>Switch between km/h and mph</source>
        <translation>Basculer entre km/h et mph</translation>
    </message>
    <message>
        <source>Show the map (M)</source>
        <translation>Afficher la carte (M)</translation>
    </message>
    <message>
        <source>Close the map (M)</source>
        <translation>Fermer la carte (M)</translation>
    </message>
    <message>
        <source>Show only continuous recordings</source>
        <translation>N’afficher que les enregistrements continus</translation>
    </message>
    <message>
        <source>Show only event recordings</source>
        <translation>N’afficher que les enregistrements d’événement</translation>
    </message>
    <message>
        <source>Show only parking recordings</source>
        <translation>N’afficher que les enregistrements en stationnement</translation>
    </message>
    <message>
        <source>Show only parking event recordings</source>
        <translation>N’afficher que les événements en stationnement</translation>
    </message>
    <message>
        <source>Show only manual recordings</source>
        <translation>N’afficher que les enregistrements manuels</translation>
    </message>
    <message>
        <source>Add folders or recordings</source>
        <translation>Ajouter des dossiers ou des enregistrements</translation>
    </message>
    <message>
        <source>Copy the checked recordings to a folder</source>
        <translation>Copier les enregistrements cochés dans un dossier</translation>
    </message>
    <message>
        <source>Save the pictures shown as JPEG files</source>
        <translation>Enregistrer les images affichées en fichiers JPEG</translation>
    </message>
    <message>
        <source>Delete (not available)</source>
        <translation>Supprimer (indisponible)</translation>
    </message>
    <message>
        <source>Camera settings</source>
        <translation>Réglages de la caméra</translation>
    </message>
    <message>
        <source>About Tandem</source>
        <translation>À propos de Tandem</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Langue</translation>
    </message>
    <message>
        <source>Web site</source>
        <translation>Site web</translation>
    </message>
    <message>
        <source>Double-click a recording to play it; drop folders or files here to add them</source>
        <translation>Double-cliquez sur un enregistrement pour le lire ; déposez ici des dossiers ou des fichiers pour les ajouter</translation>
    </message>
    <message>
        <source>Recordings (*.mp4)</source>
        <translation>Enregistrements (*.mp4)</translation>
    </message>
    <message>
        <source>Add Folders or Recordings</source>
        <translation>Ajouter des dossiers ou des enregistrements</translation>
    </message>
    <message>
        <source>In</source>
        <translation>Entrée</translation>
    </message>
    <message>
        <source>Mark in: the export span starts here (I)</source>
        <translation>Point d’entrée : la plage à exporter commence ici (I)</translation>
    </message>
    <message>
        <source>Out</source>
        <translation>Sortie</translation>
    </message>
    <message>
        <source>Mark out: the export span ends here (O)</source>
        <translation>Point de sortie : la plage à exporter se termine ici (O)</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Effacer</translation>
    </message>
    <message>
        <source>Clear the export span&apos;s marks (Escape)</source>
        <translation>Effacer les marques de la plage à exporter (Échap)</translation>
    </message>
    <message>
        <source>Group by trip</source>
        <translation>Grouper par trajet</translation>
    </message>
    <message>
        <source>Show the recordings under the drives they make up</source>
        <translation>Afficher les enregistrements sous les trajets qu’ils forment</translation>
    </message>
    <message>
        <source>Speed over the whole recording, from its GPS fixes</source>
        <translation>Vitesse sur tout l’enregistrement, d’après ses positions GPS</translation>
    </message>
    <message>
        <source>Export…</source>
        <translation>Exporter…</translation>
    </message>
    <message>
        <source>Marked span of the playing recording: %1 to %2</source>
        <translation>Plage marquée de l’enregistrement en cours : de %1 à %2</translation>
    </message>
    <message>
        <source>Checked recordings, each whole: %1</source>
        <translation>Enregistrements cochés, chacun en entier : %1</translation>
    </message>
    <message>
        <source>Event recording at %1</source>
        <translation>Enregistrement d’événement à %1</translation>
    </message>
    <message>
        <source>Jolt %1 g at %2</source>
        <translation>Secousse de %1 g à %2</translation>
    </message>
    <message>
        <source>Hard braking %1 g at %2</source>
        <translation>Freinage brusque de %1 g à %2</translation>
    </message>
    <message>
        <source>Cannot play %1</source>
        <translation>Impossible de lire %1</translation>
    </message>
    <message>
        <source>Damaged recording</source>
        <translation>Enregistrement endommagé</translation>
    </message>
    <message>
        <source>%1 cannot play as it is.</source>
        <translation>%1 ne peut pas être lu tel quel.</translation>
    </message>
    <message>
        <source>Repair builds a playable copy beside it from what the file still holds; the original stays as it is.</source>
        <translation>Réparer crée à côté une copie lisible à partir de ce que le fichier contient encore ; l’original reste tel quel.</translation>
    </message>
    <message>
        <source>Repair</source>
        <translation>Réparer</translation>
    </message>
    <message>
        <source>Repairing %1…</source>
        <translation>Réparation de %1…</translation>
    </message>
    <message>
        <source>Cannot repair: %1 — %2</source>
        <translation>Réparation impossible : %1 — %2</translation>
    </message>
    <message>
        <source>Repaired: %1</source>
        <translation>Réparé : %1</translation>
    </message>
    <message>
        <source>the file could not be read to its end; was the card removed?</source>
        <translation>le fichier n’a pas pu être lu jusqu’au bout ; la carte a-t-elle été retirée ?</translation>
    </message>
    <message>
        <source>nothing in it can be recovered</source>
        <translation>rien ne peut en être récupéré</translation>
    </message>
    <message>
        <source>no healthy recording of the same camera lies beside it to learn from</source>
        <translation>aucun enregistrement sain de la même caméra ne se trouve à côté pour servir de modèle</translation>
    </message>
    <message>
        <source>the healthy recording beside it does not fit it</source>
        <translation>l’enregistrement sain à côté ne lui correspond pas</translation>
    </message>
    <message>
        <source>a file already has the repaired copy&apos;s name</source>
        <translation>un fichier porte déjà le nom de la copie réparée</translation>
    </message>
    <message>
        <source>the copy cannot be written beside it</source>
        <translation>la copie ne peut pas être écrite à côté</translation>
    </message>
    <message>
        <source>it could not be repaired</source>
        <translation>il n’a pas pu être réparé</translation>
    </message>
    <message>
        <source>Cannot play: %1 — %2</source>
        <translation>Impossible de lire : %1 — %2</translation>
    </message>
    <message>
        <source>the file is not there any more</source>
        <translation>le fichier n’est plus là</translation>
    </message>
    <message>
        <source>the file cannot be read (no permission)</source>
        <translation>le fichier ne peut pas être lu (permission refusée)</translation>
    </message>
    <message>
        <source>the file is empty</source>
        <translation>le fichier est vide</translation>
    </message>
    <message>
        <source>the file is not a recording</source>
        <translation>le fichier n’est pas un enregistrement</translation>
    </message>
    <message>
        <source>the recording is damaged; it can be repaired</source>
        <translation>l’enregistrement est endommagé ; il peut être réparé</translation>
    </message>
    <message>
        <source>its rear file is damaged</source>
        <translation>son fichier arrière est endommagé</translation>
    </message>
    <message>
        <source>its pictures and sound cannot be decoded</source>
        <translation>ses images et son son ne peuvent pas être décodés</translation>
    </message>
    <message>
        <source>Skipped: %1 — %2</source>
        <translation>Passé : %1 — %2</translation>
    </message>
    <message>
        <source>No fix</source>
        <translation>Pas de position</translation>
    </message>
    <message>
        <source>No recordings in %1</source>
        <translation>Aucun enregistrement dans %1</translation>
    </message>
    <message>
        <source>%1 is not a recording</source>
        <translation>%1 n’est pas un enregistrement</translation>
    </message>
    <message>
        <source>%1 is not there</source>
        <translation>%1 est introuvable</translation>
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
        <translation>Heure</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Taille</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Copier</translation>
    </message>
    <message>
        <source>The file is empty.</source>
        <translation>Le fichier est vide.</translation>
    </message>
    <message>
        <source>The recording was cut off and cannot play as it is; it can be repaired.</source>
        <translation>L’enregistrement a été interrompu et ne peut pas être lu tel quel ; il peut être réparé.</translation>
    </message>
    <message>
        <source>Part of the recording is missing from its index; it can be repaired.</source>
        <translation>Une partie de l’enregistrement manque dans son index ; il peut être réparé.</translation>
    </message>
    <message>
        <source>The end of the recording was cut off; it can be repaired.</source>
        <translation>La fin de l’enregistrement a été coupée ; il peut être réparé.</translation>
    </message>
    <message>
        <source>Rear: %1</source>
        <translation>Arrière : %1</translation>
    </message>
    <message>
        <source>Front: %1</source>
        <translation>Avant : %1</translation>
    </message>
    <message>
        <source>The file is not a recording.</source>
        <translation>Le fichier n’est pas un enregistrement.</translation>
    </message>
</context>
<context>
    <name>SettingViewController</name>
    <message>
        <source>Camera Settings</source>
        <translation>Réglages de la caméra</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Langue</translation>
    </message>
    <message>
        <source>English</source>
        <translation>Anglais</translation>
    </message>
    <message>
        <source>Korean</source>
        <translation>Coréen</translation>
    </message>
    <message>
        <source>GPS speed unit</source>
        <translation>Unité de vitesse GPS</translation>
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
        <translation>Niveau du micro</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>Faible</translation>
    </message>
    <message>
        <source>High</source>
        <translation>Élevé</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Moyen</translation>
    </message>
    <message>
        <source>Speaker volume</source>
        <translation>Volume du haut-parleur</translation>
    </message>
    <message>
        <source>Screen time-out</source>
        <translation>Mise en veille de l’écran</translation>
    </message>
    <message>
        <source>Always on</source>
        <translation>Toujours allumé</translation>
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
        <translation>Qualité vidéo</translation>
    </message>
    <message>
        <source>Impact sensitivity while driving</source>
        <translation>Sensibilité aux chocs en conduite</translation>
    </message>
    <message>
        <source>Front LED</source>
        <translation>LED avant</translation>
    </message>
    <message>
        <source>On</source>
        <translation>Activé</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Désactivé</translation>
    </message>
    <message>
        <source>Driver assistance alert</source>
        <translation>Alerte d’aide à la conduite</translation>
    </message>
    <message>
        <source>Camera clock</source>
        <translation>Horloge de la caméra</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>Time zone</source>
        <translation>Fuseau horaire</translation>
    </message>
    <message>
        <source>Summer time</source>
        <translation>Heure d’été</translation>
    </message>
    <message>
        <source>Sync with This Computer</source>
        <translation>Synchroniser avec cet ordinateur</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Appliquer</translation>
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
        <translation>%1 fichiers copiés, %2 ignorés ou en échec</translation>
    </message>
    <message>
        <source>Choose a folder for the copies</source>
        <translation>Choisissez un dossier pour les copies</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Enregistrer</translation>
    </message>
    <message>
        <source>Save Snapshot</source>
        <translation>Enregistrer l’instantané</translation>
    </message>
    <message>
        <source>%1 already exists. Do you want to replace it?</source>
        <translation>%1 existe déjà. Voulez-vous le remplacer ?</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>Remplacer</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Also save front and rear side by side</source>
        <translation>Enregistrer aussi l’avant et l’arrière côte à côte</translation>
    </message>
    <message>
        <source>No snapshot saved: %1 cannot be written</source>
        <translation>Aucune capture enregistrée : impossible d’écrire dans %1</translation>
    </message>
    <message>
        <source>Snapshot saved: %1</source>
        <translation>Capture enregistrée : %1</translation>
    </message>
    <message>
        <source>Camera settings: insert the camera&apos;s memory card to change them</source>
        <translation>Réglages de la caméra : insérez la carte mémoire de la caméra pour les modifier</translation>
    </message>
</context>
<context>
    <name>MapViewController</name>
    <message>
        <source>Map</source>
        <translation>Carte</translation>
    </message>
    <message>
        <source>Show route</source>
        <translation>Afficher le trajet</translation>
    </message>
    <message>
        <source>Draw the recording's GPS fixes as a line under the pin</source>
        <translation>Trace les positions GPS de l'enregistrement en une ligne sous l'épingle</translation>
    </message>
    <message>
        <source>Switch between km/h and mph</source>
        <translation>Basculer entre km/h et mph</translation>
    </message>
    <message>
        <source>No map: %1</source>
        <translation>Pas de carte : %1</translation>
    </message>
    <message>
        <source>No fix</source>
        <translation>Pas de position</translation>
    </message>
</context>
<context>
    <name>ExportViewController</name>
    <message>
        <source>Export</source>
        <translation>Exporter</translation>
    </message>
    <message>
        <source>What to write</source>
        <translation>Fichiers à créer</translation>
    </message>
    <message>
        <source>Originals: each camera&apos;s recording copied untouched, with GPX, KML and checksums</source>
        <translation>Originaux : l’enregistrement de chaque caméra copié tel quel, avec GPX, KML et sommes de contrôle</translation>
    </message>
    <message>
        <source>One video of both cameras, for anyone to play</source>
        <translation>Une seule vidéo des deux caméras, lisible par tous</translation>
    </message>
    <message>
        <source>Layout:</source>
        <translation>Disposition :</translation>
    </message>
    <message>
        <source>Rear inside the front</source>
        <translation>Arrière incrustée dans l’avant</translation>
    </message>
    <message>
        <source>Side by side</source>
        <translation>Côte à côte</translation>
    </message>
    <message>
        <source>Front above rear</source>
        <translation>Avant au-dessus de l’arrière</translation>
    </message>
    <message>
        <source>Mirror the rear picture</source>
        <translation>Retourner l’image arrière en miroir</translation>
    </message>
    <message>
        <source>Show date, time, speed, place and mode</source>
        <translation>Afficher la date, l’heure, la vitesse, la position et le mode</translation>
    </message>
    <message>
        <source>Folder:</source>
        <translation>Dossier :</translation>
    </message>
    <message>
        <source>Choose…</source>
        <translation>Choisir…</translation>
    </message>
    <message>
        <source>Export To</source>
        <translation>Exporter vers</translation>
    </message>
    <message>
        <source>Choose an existing folder to export to.</source>
        <translation>Choisissez un dossier existant où exporter.</translation>
    </message>
    <message>
        <source>Exporting…</source>
        <translation>Exportation…</translation>
    </message>
    <message>
        <source>About %1 s left</source>
        <translation>Environ %1 s restantes</translation>
    </message>
    <message>
        <source>About %1 min left</source>
        <translation>Environ %1 min restantes</translation>
    </message>
    <message>
        <source>Exported into %1 (files: %2)</source>
        <translation>Exporté dans %1 (fichiers : %2)</translation>
    </message>
    <message>
        <source>The files of the recordings exported before it stay (files: %1).</source>
        <translation>Les fichiers des enregistrements exportés avant restent (fichiers : %1).</translation>
    </message>
    <message>
        <source>Export cancelled; it left no file behind.</source>
        <translation>Exportation annulée ; elle n’a laissé aucun fichier.</translation>
    </message>
    <message>
        <source>Export failed: %1</source>
        <translation>Échec de l’exportation : %1</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
</context>
<context>
    <name>SeekBar</name>
    <message>
        <source>Start of the export span: drag to move it</source>
        <translation>Début de la plage à exporter : faites-le glisser pour le déplacer</translation>
    </message>
    <message>
        <source>End of the export span: drag to move it</source>
        <translation>Fin de la plage à exporter : faites-la glisser pour la déplacer</translation>
    </message>
</context>
<context>
    <name>SpeedLaneView</name>
    <message>
        <source>No GPS</source>
        <translation>Pas de GPS</translation>
    </message>
</context>
<context>
    <name>TripTableModel</name>
    <message numerus="yes">
        <source>Trip from %1 to %2, %3 long: %n recording(s), double-click to open or close</source>
        <translation>
            <numerusform>Trajet de %1 à %2, durée %3 : %n enregistrement, double-cliquez pour l’ouvrir ou le fermer</numerusform>
            <numerusform>Trajet de %1 à %2, durée %3 : %n enregistrements, double-cliquez pour l’ouvrir ou le fermer</numerusform>
        </translation>
    </message>
    <message>
        <source>Trip %1</source>
        <translation>Trajet %1</translation>
    </message>
    <message>
        <source>No fix</source>
        <translation>Pas de position</translation>
    </message>
</context>
<context>
    <name>ArchiveViewController</name>
    <message>
        <source>Archive</source>
        <translation>Archives</translation>
    </message>
    <message>
        <source>From</source>
        <translation>Du</translation>
    </message>
    <message>
        <source>To</source>
        <translation>Au</translation>
    </message>
    <message>
        <source>Any moment</source>
        <translation>Tout moment</translation>
    </message>
    <message>
        <source>Jolts</source>
        <translation>Chocs</translation>
    </message>
    <message>
        <source>Hard braking</source>
        <translation>Freinages brusques</translation>
    </message>
    <message>
        <source>Event recordings</source>
        <translation>Enregistrements d’événement</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>Chercher</translation>
    </message>
    <message>
        <source>Find the moments of these dates; a click on the map finds what passed there, Shift and a drag on it what passed inside the box drawn</source>
        <translation>Chercher les moments de ces dates ; un clic sur la carte trouve ce qui y est passé, Maj et un glissement sur elle ce qui est passé dans le rectangle tracé</translation>
    </message>
    <message>
        <source>Show in the list</source>
        <translation>Afficher dans la liste</translation>
    </message>
    <message>
        <source>List the archived recordings of these dates in the main window, as a card&apos;s</source>
        <translation>Lister les enregistrements archivés de ces dates dans la fenêtre principale, comme ceux d’une carte</translation>
    </message>
    <message>
        <source>No recordings archived in these dates</source>
        <translation>Aucun enregistrement archivé à ces dates</translation>
    </message>
    <message>
        <source>Find in view</source>
        <translation>Chercher dans la vue</translation>
    </message>
    <message>
        <source>Find what passed inside the part of the map shown</source>
        <translation>Chercher ce qui est passé dans la partie de la carte affichée</translation>
    </message>
    <message>
        <source>Import card</source>
        <translation>Importer la carte</translation>
    </message>
    <message>
        <source>Click a moment to play it</source>
        <translation>Cliquez sur un moment pour le lire</translation>
    </message>
    <message>
        <source>Change…</source>
        <translation>Changer…</translation>
    </message>
    <message>
        <source>Choose the archive folder</source>
        <translation>Choisir le dossier des archives</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Heure</translation>
    </message>
    <message>
        <source>Event</source>
        <translation>Événement</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>Vitesse</translation>
    </message>
    <message>
        <source>Recording</source>
        <translation>Enregistrement</translation>
    </message>
    <message>
        <source>The archive folder</source>
        <translation>Le dossier des archives</translation>
    </message>
    <message>
        <source>Choose a card or folder to import into the archive</source>
        <translation>Choisir une carte ou un dossier à importer dans les archives</translation>
    </message>
    <message>
        <source>Import %1 into the archive</source>
        <translation>Importer %1 dans les archives</translation>
    </message>
    <message>
        <source>Choose a card or folder to import</source>
        <translation>Choisir une carte ou un dossier à importer</translation>
    </message>
    <message>
        <source>Importing %1…</source>
        <translation>Importation de %1…</translation>
    </message>
    <message>
        <source>Importing: %1 of %2 files</source>
        <translation>Importation : %1 fichiers sur %2</translation>
    </message>
    <message>
        <source>%1 s left</source>
        <translation>%1 s restantes</translation>
    </message>
    <message>
        <source>Import stopped: %1</source>
        <translation>Importation arrêtée : %1</translation>
    </message>
    <message>
        <source>Import cancelled; the next import carries on</source>
        <translation>Importation annulée ; la prochaine importation reprendra</translation>
    </message>
    <message>
        <source>Imported: %1 files copied, %2 already in the archive</source>
        <translation>Importé : %1 fichiers copiés, %2 déjà dans les archives</translation>
    </message>
    <message>
        <source>Finding…</source>
        <translation>Recherche…</translation>
    </message>
    <message>
        <source>Jolt</source>
        <translation>Choc</translation>
    </message>
    <message>
        <source>Event recording</source>
        <translation>Enregistrement d’événement</translation>
    </message>
    <message>
        <source>%1 moments found</source>
        <translation>%1 moments trouvés</translation>
    </message>
</context>
<context>
    <name>TileServerCheck</name>
    <message>
        <source>No map: the map server cannot be reached (%1). Check the network connection.</source>
        <translation>Pas de carte : le serveur de cartes est injoignable (%1). Vérifiez la connexion au réseau.</translation>
    </message>
</context>
</TS>
