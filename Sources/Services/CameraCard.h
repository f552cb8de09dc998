#pragma once

#include <QString>

class SettingService;

// The camera card: the last mounted, removable, non-hidden volume holding the camera's settings
// file. The file of every card that qualifies is loaded into service in turn, so the list ends up
// holding the last card's settings. An empty text when no volume qualifies.
QString findCameraCard(SettingService &service);
