#pragma once

// GPS receivers give speeds in knots; these turn them into the units shown and written.
constexpr double kKnotsToKilometresPerHour = 1.852;
constexpr double kKnotsToMilesPerHour = 1.15078;
constexpr double kKnotInMetresPerSecond = 1852.0 / 3600.0;
