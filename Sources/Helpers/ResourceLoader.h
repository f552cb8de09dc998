#pragma once

// Registers the images (":/images/...") and translations (":/translations/...") compiled into
// tandem_ui. A static library's resources are only linked in when something calls for them, so
// whoever looks one up calls this first; calling it again does nothing.
void loadResources();
