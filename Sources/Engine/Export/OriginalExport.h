#pragma once

#include "ExportRequest.h"

// Each channel's span copied without re-encoding into its own MP4, with the span's GPS fixes as GPX
// and KML and a SHA256SUMS file over the sources and everything written.
ExportResult exportOriginal(const ExportRequest &request, const ExportProgress &progress);
