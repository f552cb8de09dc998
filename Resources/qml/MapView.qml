import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

// The map of the map window. MapViewController drives it through the functions below and hears
// back through regionWillChange and regionDidChange. It reads three context properties set before
// loading: mapPluginName, mapUserAgent and mapTileHost.
Map {
    id: map
    objectName: "map"

    // True while the visible region moves: a centring animation, a drag or pinch by the user
    // (with the flick after it), or any other change of centre or zoom until it has settled.
    readonly property bool changing: centreAnimation.running || gesture.panActive
                                     || gesture.pinchActive || settle.running
    property bool showRoute: false
    property var pendingRegion: null
    // Why the map shows no tiles, written over it; empty while nothing is wrong.
    property string notice: ""

    // The route coloured by speed: one short line per stretch between two fixes.
    property var speedSegments: []
    // How far from the route, in pixels, a click still counts as a click on it.
    property real routeTolerance: 8

    signal regionWillChange(bool animated)
    signal regionDidChange(bool animated)
    // A click that was not the end of a drag, in the map's pixels.
    signal clicked(real x, real y)

    plugin: Plugin {
        name: mapPluginName
        // OpenStreetMap's tile policy asks every client to name itself.
        PluginParameter { name: "osm.useragent"; value: mapUserAgent }
        // The standard tile server directly, without first asking for a list of providers.
        PluginParameter { name: "osm.mapping.providersrepository.disabled"; value: true }
        PluginParameter {
            name: "osm.mapping.custom.host"
            value: mapTileHost
        }
    }
    copyrightsVisible: true

    onSupportedMapTypesChanged: {
        for (var i = 0; i < supportedMapTypes.length; ++i) {
            if (supportedMapTypes[i].style === MapType.CustomMap) {
                activeMapType = supportedMapTypes[i];
                return;
            }
        }
    }

    onChangingChanged: changing ? regionWillChange(centreAnimation.running)
                                : regionDidChange(false)
    onCenterChanged: if (!centreAnimation.running) settle.restart()
    onZoomLevelChanged: settle.restart()
    onMapReadyChanged: applyPendingRegion()
    onWidthChanged: applyPendingRegion()
    onHeightChanged: applyPendingRegion()

    // How long a centre or zoom change with no gesture behind it (a wheel turn, a key, a fit)
    // counts as a region change.
    Timer {
        id: settle
        interval: 250
    }

    // Moves the centre from (fromLatitude, fromLongitude) to (toLatitude, toLongitude) as
    // progress runs from 0 to 1, the short way round in longitude.
    QtObject {
        id: centring
        property real fromLatitude: 0
        property real fromLongitude: 0
        property real toLatitude: 0
        property real toLongitude: 0
        property real progress: 0
        onProgressChanged: {
            var deltaLongitude = toLongitude - fromLongitude;
            if (deltaLongitude > 180)
                deltaLongitude -= 360;
            else if (deltaLongitude < -180)
                deltaLongitude += 360;
            var longitude = fromLongitude + deltaLongitude * progress;
            if (longitude > 180)
                longitude -= 360;
            else if (longitude < -180)
                longitude += 360;
            map.center = QtPositioning.coordinate(
                        fromLatitude + (toLatitude - fromLatitude) * progress, longitude);
        }
    }

    NumberAnimation {
        id: centreAnimation
        target: centring
        property: "progress"
        from: 0
        to: 1
        duration: 400
        easing.type: Easing.InOutQuad
    }

    // The route without speeds, in one colour.
    MapPolyline {
        id: route
        objectName: "route"
        z: 1
        visible: map.showRoute && path.length > 1 && map.speedSegments.length === 0
        line.width: 4
        line.color: "#2f6fd6"
    }

    Component {
        id: speedSegment
        MapPolyline {
            z: 1
            visible: map.showRoute
            line.width: 4
        }
    }

    // Passive: a drag or a pinch still moves the map.
    TapHandler {
        id: tap
        onTapped: {
            var at = map.mapFromItem(null, eventPoint.scenePosition.x, eventPoint.scenePosition.y);
            map.clicked(at.x, at.y);
        }
    }

    MapNotice {
        id: noticeBox
        objectName: "noticeBox"
        text: map.notice
    }

    MapQuickItem {
        id: pin
        objectName: "pin"
        z: 2
        visible: false
        anchorPoint.x: pinShape.width / 2
        anchorPoint.y: pinShape.height
        sourceItem: Item {
            id: pinShape
            width: 22
            height: 34
            Rectangle {
                x: parent.width / 2 - 1.5
                y: 16
                width: 3
                height: parent.height - y
                color: "#5a5a5a"
            }
            Rectangle {
                width: parent.width
                height: width
                radius: width / 2
                color: "#e0312b"
                border.color: "white"
                border.width: 2
            }
        }
    }

    function applyPendingRegion() {
        if (pendingRegion === null || !mapReady || width <= 0 || height <= 0)
            return;
        var r = pendingRegion;
        pendingRegion = null;
        centreAnimation.stop();
        fitViewportToGeoShape(QtPositioning.rectangle(
                                  QtPositioning.coordinate(r.latitude + r.latitudeDelta / 2,
                                                           r.longitude - r.longitudeDelta / 2),
                                  QtPositioning.coordinate(r.latitude - r.latitudeDelta / 2,
                                                           r.longitude + r.longitudeDelta / 2)), 0);
        settle.restart();
    }

    function setRegion(latitude, longitude, latitudeDelta, longitudeDelta) {
        pendingRegion = { latitude: latitude, longitude: longitude,
                          latitudeDelta: latitudeDelta, longitudeDelta: longitudeDelta };
        applyPendingRegion();
    }

    function setCenterCoordinate(latitude, longitude, animated) {
        centreAnimation.stop();
        var target = QtPositioning.coordinate(latitude, longitude);
        if (!animated) {
            center = target;
            return;
        }
        centring.fromLatitude = center.latitude;
        centring.fromLongitude = center.longitude;
        centring.toLatitude = latitude;
        centring.toLongitude = longitude;
        centreAnimation.start();
    }

    // Centres on the point only when it is near the edge of the view or beyond, so that a route
    // fitted to the view stays where it is while the pin moves along it.
    function followPin(latitude, longitude) {
        var p = fromCoordinate(QtPositioning.coordinate(latitude, longitude), false);
        var inside = p.x >= width * 0.1 && p.x <= width * 0.9 && p.y >= height * 0.1 && p.y <= height * 0.9;
        if (!inside)
            setCenterCoordinate(latitude, longitude, true);
    }

    function showPin(latitude, longitude) {
        pin.coordinate = QtPositioning.coordinate(latitude, longitude);
        pin.visible = true;
    }

    function removePin() {
        pin.visible = false;
    }

    // points: a flat list latitude, longitude, latitude, longitude, ...
    function setRoute(points) {
        var path = [];
        for (var i = 0; i + 1 < points.length; i += 2)
            path.push(QtPositioning.coordinate(points[i], points[i + 1]));
        route.path = path;
    }

    // points: a flat list latitude, longitude, ...; colours: one per stretch between two points.
    function setSpeedRoute(points, colours) {
        for (var i = 0; i < speedSegments.length; ++i) {
            removeMapItem(speedSegments[i]);
            speedSegments[i].destroy();
        }
        var segments = [];
        for (var j = 0; j < colours.length && 2 * j + 3 < points.length; ++j) {
            var segment = speedSegment.createObject(map, {
                path: [QtPositioning.coordinate(points[2 * j], points[2 * j + 1]),
                       QtPositioning.coordinate(points[2 * j + 2], points[2 * j + 3])]
            });
            segment.line.color = colours[j];
            addMapItem(segment);
            segments.push(segment);
        }
        speedSegments = segments;
    }

    function segmentColours() {
        var colours = [];
        for (var i = 0; i < speedSegments.length; ++i)
            colours.push(speedSegments[i].line.color.toString());
        return colours;
    }

    // The index in the route's path of the fix nearest to the point (x, y), when the point is
    // within routeTolerance pixels of the route's line; -1 otherwise or when the route is hidden.
    function fixNear(x, y) {
        var path = route.path;
        if (!showRoute || path.length === 0)
            return -1;
        var points = [];
        for (var i = 0; i < path.length; ++i)
            points.push(fromCoordinate(path[i], false));
        var nearest = -1;
        var nearestDistance = Infinity;
        for (var k = 0; k < points.length; ++k) {
            var d = Math.hypot(points[k].x - x, points[k].y - y);
            if (d < nearestDistance) {
                nearestDistance = d;
                nearest = k;
            }
        }
        var onLine = nearestDistance <= routeTolerance;
        for (var s = 1; s < points.length && !onLine; ++s)
            onLine = distanceToSegment(x, y, points[s - 1], points[s]) <= routeTolerance;
        return onLine ? nearest : -1;
    }

    function distanceToSegment(x, y, a, b) {
        var dx = b.x - a.x;
        var dy = b.y - a.y;
        var lengthSquared = dx * dx + dy * dy;
        var t = lengthSquared > 0 ? ((x - a.x) * dx + (y - a.y) * dy) / lengthSquared : 0;
        t = Math.max(0, Math.min(1, t));
        return Math.hypot(a.x + t * dx - x, a.y + t * dy - y);
    }
}
