#pragma once

#include "ExportRequest.h"

// One H.264 MP4 with the front sound: front and rear laid out as asked, the overlay burned in.
ExportResult exportComposite(const ExportRequest &request, const ExportProgress &progress);
