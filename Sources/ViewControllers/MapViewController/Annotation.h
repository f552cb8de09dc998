#pragma once

#include <QString>

#include <optional>

// A point on the map: latitude and longitude in signed decimal degrees.
struct MapCoordinate {
    double latitude = 0;
    double longitude = 0;
};

// The model of the map's pin: where it stands. It carries no texts.
class Annotation
{
public:
    explicit Annotation(const MapCoordinate &coordinate);

    MapCoordinate coordinate() const { return _coordinate; }
    std::optional<QString> title() const { return std::nullopt; }
    std::optional<QString> subtitle() const { return std::nullopt; }

private:
    const MapCoordinate _coordinate;
};
