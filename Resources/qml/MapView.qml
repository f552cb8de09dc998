import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

// The map of the map window. MapViewController drives it through the functions below and hears
// back through regionWillChange and regionDidChange. It reads two context properties set before
// loading: mapPluginName and mapUserAgent.
Map {
    id: map
    objectName: "map"

    // True while the visible region moves: a centring animation, a drag or pinch by the user
    // (with the flick after it), or any other change of centre or zoom until it has settled.
    readonly property bool changing: centreAnimation.running || gesture.panActive
                                     || gesture.pinchActive || settle.running
    property bool showRoute: false
    property var pendingRegion: null

    signal regionWillChange(bool animated)
    signal regionDidChange(bool animated)

    plugin: Plugin {
        name: mapPluginName
        // OpenStreetMap's tile policy asks every client to name itself.
        PluginParameter { name: "osm.useragent"; value: mapUserAgent }
        // The standard tile server directly, without first asking for a list of providers.
        PluginParameter { name: "osm.mapping.providersrepository.disabled"; value: true }
        PluginParameter {
            name: "osm.mapping.custom.host"
            value: "https://tile.openstreetmap.org/"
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

    MapPolyline {
        id: route
        objectName: "route"
        z: 1
        visible: map.showRoute && path.length > 1
        line.width: 4
        line.color: "#2f6fd6"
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
}
