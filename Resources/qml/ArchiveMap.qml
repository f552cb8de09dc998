import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

// The map of the Archive window: the routes of the chosen dates coloured by speed, the events on
// them and the moments found. ArchiveViewController drives it through the functions below and
// hears clicks and drawn boxes back. It reads the context properties mapPluginName, mapUserAgent
// and mapTileHost.
Map {
    id: map
    objectName: "archiveMap"

    property var routeItems: []
    property var markItems: []
    // Why the map shows no tiles, written over it; empty while nothing is wrong.
    property string notice: ""

    // A click that was not the end of a drag, where it fell on the earth.
    signal clicked(real latitude, real longitude)
    // A box drawn with Shift and a drag, in degrees.
    signal boxDrawn(real south, real west, real north, real east)

    plugin: Plugin {
        name: mapPluginName
        PluginParameter { name: "osm.useragent"; value: mapUserAgent }
        PluginParameter { name: "osm.mapping.providersrepository.disabled"; value: true }
        PluginParameter {
            name: "osm.mapping.custom.host"
            value: mapTileHost
        }
    }
    copyrightsVisible: true
    zoomLevel: 12

    onSupportedMapTypesChanged: {
        for (var i = 0; i < supportedMapTypes.length; ++i) {
            if (supportedMapTypes[i].style === MapType.CustomMap) {
                activeMapType = supportedMapTypes[i];
                return;
            }
        }
    }

    Component {
        id: routeLine
        MapPolyline {
            z: 1
            line.width: 3
        }
    }

    Component {
        id: mark
        MapQuickItem {
            id: markItem
            z: 2
            property color colour: "#d62f2f"
            anchorPoint.x: 7
            anchorPoint.y: 7
            sourceItem: Rectangle {
                width: 14
                height: 14
                radius: 7
                color: markItem.colour
                border.color: "white"
                border.width: 2
            }
        }
    }

    // The box drawn last, shown until the next find.
    MapRectangle {
        id: drawnRectangle
        z: 3
        visible: false
        color: "#202f6fd6"
        border.color: "#2f6fd6"
        border.width: 2
    }

    // The box being drawn, in the map's pixels.
    Rectangle {
        id: dragRectangle
        z: 4
        visible: false
        color: "#202f6fd6"
        border.color: "#2f6fd6"
        border.width: 1
    }

    MapNotice {
        objectName: "noticeBox"
        text: map.notice
    }

    // Shift and a drag draw a box; without Shift the press goes on to the map, which pans.
    MouseArea {
        id: boxArea
        anchors.fill: parent
        z: 5
        preventStealing: true
        property point from
        onPressed: {
            if (!(mouse.modifiers & Qt.ShiftModifier)) {
                mouse.accepted = false;
                return;
            }
            map.gesture.enabled = false;
            from = Qt.point(mouse.x, mouse.y);
            showDrag(mouse.x, mouse.y);
            dragRectangle.visible = true;
        }
        onPositionChanged: showDrag(mouse.x, mouse.y)
        onReleased: {
            dragRectangle.visible = false;
            map.gesture.enabled = true;
            map.drawBox(from.x, from.y, mouse.x, mouse.y);
        }
        onCanceled: {
            dragRectangle.visible = false;
            map.gesture.enabled = true;
        }
        function showDrag(x, y) {
            dragRectangle.x = Math.min(from.x, x);
            dragRectangle.y = Math.min(from.y, y);
            dragRectangle.width = Math.abs(x - from.x);
            dragRectangle.height = Math.abs(y - from.y);
        }
    }

    // Corners of a drawn box, in the map's pixels: too small a box is taken for a slip of the hand.
    function drawBox(x1, y1, x2, y2) {
        if (Math.abs(x2 - x1) < 4 || Math.abs(y2 - y1) < 4)
            return;
        var a = toCoordinate(Qt.point(Math.min(x1, x2), Math.min(y1, y2)));
        var b = toCoordinate(Qt.point(Math.max(x1, x2), Math.max(y1, y2)));
        boxDrawn(b.latitude, a.longitude, a.latitude, b.longitude);
    }

    function showDrawnBox(south, west, north, east) {
        drawnRectangle.topLeft = QtPositioning.coordinate(north, west);
        drawnRectangle.bottomRight = QtPositioning.coordinate(south, east);
        drawnRectangle.visible = true;
    }

    function clearDrawnBox() { drawnRectangle.visible = false; }

    // [south, west, north, east] of the box shown, or [] when none is.
    function drawnBox() {
        if (!drawnRectangle.visible)
            return [];
        return [drawnRectangle.bottomRight.latitude, drawnRectangle.topLeft.longitude,
                drawnRectangle.topLeft.latitude, drawnRectangle.bottomRight.longitude];
    }

    TapHandler {
        onTapped: {
            var at = map.mapFromItem(null, eventPoint.scenePosition.x, eventPoint.scenePosition.y);
            var where = map.toCoordinate(Qt.point(at.x, at.y));
            map.clicked(where.latitude, where.longitude);
        }
    }

    function clearItems(items) {
        for (var i = 0; i < items.length; ++i) {
            removeMapItem(items[i]);
            items[i].destroy();
        }
    }

    // lines: [[colour, latitude, longitude, latitude, longitude, ...], ...], one per stretch of a
    // route in one colour.
    function setRoutes(lines) {
        clearItems(routeItems);
        var items = [];
        for (var i = 0; i < lines.length; ++i) {
            var line = lines[i];
            var path = [];
            for (var j = 1; j + 1 < line.length; j += 2)
                path.push(QtPositioning.coordinate(line[j], line[j + 1]));
            var item = routeLine.createObject(map, { path: path });
            item.line.color = line[0];
            addMapItem(item);
            items.push(item);
        }
        routeItems = items;
    }

    // marks: a flat list colour, latitude, longitude, ...
    function setMarks(marks) {
        clearItems(markItems);
        var items = [];
        for (var i = 0; i + 2 < marks.length; i += 3) {
            var item = mark.createObject(map, {
                coordinate: QtPositioning.coordinate(marks[i + 1], marks[i + 2]),
                colour: marks[i]
            });
            addMapItem(item);
            items.push(item);
        }
        markItems = items;
    }

    // A box asked for before the map has a size of its own, or before its plugin has set it up
    // (a fit asked for then is lost), is shown once it has both.
    property var pendingBox: null
    onWidthChanged: showPendingBox()
    onHeightChanged: showPendingBox()
    onMapReadyChanged: showPendingBox()

    function showBox(south, west, north, east) {
        pendingBox = QtPositioning.rectangle(QtPositioning.coordinate(north, west), QtPositioning.coordinate(south, east));
        showPendingBox();
    }

    function showPendingBox() {
        if (!pendingBox || width <= 0 || height <= 0 || !mapReady)
            return;
        var box = pendingBox;
        pendingBox = null;
        fitViewportToGeoShape(box, 24);
    }

    // [south, west, north, east] of what the map shows.
    function visibleBox() {
        var box = visibleRegion.boundingGeoRectangle();
        return [box.bottomLeft.latitude, box.topLeft.longitude, box.topLeft.latitude, box.bottomRight.longitude];
    }

    function routeCount() { return routeItems.length; }
    function markCount() { return markItems.length; }
}
