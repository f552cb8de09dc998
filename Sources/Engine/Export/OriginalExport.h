#pragma once

#include "ExportRequest.h"

// Each channel's span copied without re-encoding into its own MP4, with the span's GPS fixes as GPX
// and KML, the sources' SHA-256 in NAME.card-SHA256SUMS and that of every file written in
// NAME.SHA256SUMS.
ExportResult exportOriginal(const ExportRequest &request, const ExportProgress &progress);
