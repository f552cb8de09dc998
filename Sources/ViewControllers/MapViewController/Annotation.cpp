/*
 * Stores the pin's coordinate, which stays fixed for the object's lifetime.
 */
#include "Annotation.h"

Annotation::Annotation(const MapCoordinate &coordinate)
    : _coordinate(coordinate)
{
}
