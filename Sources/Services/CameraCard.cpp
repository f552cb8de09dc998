#include "CameraCard.h"

#include "SettingService.h"

QString findCameraCard(SettingService &service)
{
    QString card;
    for (const QString &volume : service.cameraCards()) {
        // A file that cannot be read leaves the list as it was; the card still counts as found.
        service.load(volume + QLatin1String(SettingService::kSettingsFile));
        card = volume;
    }
    return card;
}
