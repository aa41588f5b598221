/*
 * The Trasvio map page. The program drives it through the global functions
 * below and hears from it through the bridge object "qtConnector". ES5 only:
 * the page runs in QtWebKit.
 */
(function () {
    'use strict';

    var HOME_KEY = 'trasvio.homeView';
    var BASE_KEY = 'trasvio.baseLayer';
    var DEFAULT_VIEW = { lat: 55.7558, lng: 37.6173, zoom: 11 };
    var GEOZONE_LABEL_ZOOM = 12;

    // ---------------------------------------------------------------- helpers

    function bridge() {
        return window.qtConnector || null;
    }

    function callBridge(name, args) {
        var b = bridge();
        if (b && typeof b[name] === 'function') {
            try {
                b[name].apply(b, args);
            } catch (e) {
                log('bridge call ' + name + ' failed: ' + e);
            }
        }
    }

    function log(text) {
        if (window.console && console.log) {
            console.log(text);
        }
    }

    function escapeHtml(text) {
        return String(text === undefined || text === null ? '' : text)
            .replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
            .replace(/"/g, '&quot;').replace(/'/g, '&#39;');
    }

    function parseJson(text) {
        if (typeof text !== 'string') {
            return text;
        }
        try {
            return JSON.parse(text);
        } catch (e) {
            log('bad JSON: ' + e);
            return null;
        }
    }

    function toNumber(value) {
        var n = parseFloat(value);
        return isNaN(n) ? 0 : n;
    }

    function pad2(n) {
        return (n < 10 ? '0' : '') + n;
    }

    function formatTime(seconds) {
        var d = new Date(seconds * 1000);
        return pad2(d.getDate()) + '.' + pad2(d.getMonth() + 1) + '.' + d.getFullYear() + ' ' +
            pad2(d.getHours()) + ':' + pad2(d.getMinutes()) + ':' + pad2(d.getSeconds());
    }

    function queryParams() {
        var result = {};
        var search = window.location.search.replace(/^\?/, '');
        var items = search ? search.split('&') : [];
        for (var i = 0; i < items.length; i++) {
            var kv = items[i].split('=');
            result[decodeURIComponent(kv[0])] = kv.length > 1 ? decodeURIComponent(kv[1]) : '';
        }
        return result;
    }

    function storageGet(key) {
        try {
            return window.localStorage ? window.localStorage.getItem(key) : null;
        } catch (e) {
            return null;
        }
    }

    function storageSet(key, value) {
        try {
            if (!window.localStorage) {
                return false;
            }
            window.localStorage.setItem(key, value);
            return window.localStorage.getItem(key) === value;
        } catch (e) {
            return false;
        }
    }

    // --------------------------------------------------------------- the map

    function homeView() {
        var stored = parseJson(storageGet(HOME_KEY));
        if (stored && typeof stored.lat === 'number' && typeof stored.lng === 'number') {
            return stored;
        }
        return DEFAULT_VIEW;
    }

    var home = homeView();
    var map = L.map('map', {
        center: [home.lat, home.lng],
        zoom: home.zoom || DEFAULT_VIEW.zoom,
        zoomControl: true,
        worldCopyJump: true,
        // Labels and pop-ups go at once when their layer goes: a fading
        // label of a removed geozone would linger over the next one.
        fadeAnimation: false
    });
    // For the console and for tests that drive the map through its events.
    window.trasvioMap = map;
    // The view's size may change without a window resize event reaching the
    // page (the program resizes its centre widget): keep the map filled.
    var lastSize = map.getSize();
    window.setInterval(function () {
        var el = map.getContainer();
        if (el.clientWidth !== lastSize.x || el.clientHeight !== lastSize.y) {
            map.invalidateSize(false);
            lastSize = map.getSize();
        }
    }, 500);

    // The background that needs no network: a plain sheet with a coordinate
    // grid, always under the tiles, so markers and geozones stay readable
    // when no tile server can be reached.
    map.createPane('gridPane');
    map.getPane('gridPane').style.zIndex = 150;
    var GridLayer = L.GridLayer.extend({
        createTile: function (coords) {
            var tile = document.createElement('canvas');
            var size = this.getTileSize();
            tile.width = size.x;
            tile.height = size.y;
            var ctx = tile.getContext('2d');
            ctx.fillStyle = '#eef1f4';
            ctx.fillRect(0, 0, size.x, size.y);
            ctx.strokeStyle = '#d5dbe1';
            ctx.lineWidth = 1;
            ctx.beginPath();
            ctx.moveTo(0.5, 0);
            ctx.lineTo(0.5, size.y);
            ctx.moveTo(0, 0.5);
            ctx.lineTo(size.x, 0.5);
            ctx.stroke();
            var nw = map.unproject(coords.scaleBy(size), coords.z);
            ctx.fillStyle = '#9aa5b1';
            ctx.font = '10px sans-serif';
            ctx.fillText(nw.lat.toFixed(4) + ', ' + nw.lng.toFixed(4), 4, 12);
            return tile;
        }
    });
    new GridLayer({ pane: 'gridPane', maxZoom: 22 }).addTo(map);

    var params = queryParams();

    function bingQuadKey(x, y, z) {
        var key = '';
        for (var i = z; i > 0; i--) {
            var digit = 0;
            var mask = 1 << (i - 1);
            if ((x & mask) !== 0) {
                digit += 1;
            }
            if ((y & mask) !== 0) {
                digit += 2;
            }
            key += digit;
        }
        return key;
    }

    var BingLayer = L.TileLayer.extend({
        getTileUrl: function (coords) {
            return L.Util.template(this._url, {
                s: this._getSubdomain(coords),
                q: bingQuadKey(coords.x, coords.y, this._getZoomForUrl())
            });
        }
    });

    var baseLayers = {};
    var baseOrder = [];
    function addBase(name, layer) {
        baseLayers[name] = layer;
        baseOrder.push(name);
    }
    addBase('OpenStreetMap', L.tileLayer('https://{s}.tile.openstreetmap.org/{z}/{x}/{y}.png', {
        subdomains: 'abc', maxZoom: 19, credit: '© OpenStreetMap'
    }));
    if (params.yandex === '1') {
        addBase('Яндекс', L.tileLayer('https://core-renderer-tiles.maps.yandex.net/tiles?l=map&x={x}&y={y}&z={z}&scale=1&lang=ru_RU&projection=web_mercator', {
            maxZoom: 19, credit: '© Яндекс'
        }));
    }
    if (params.google === '1') {
        addBase('Google', L.tileLayer('https://mt{s}.google.com/vt/lyrs=m&hl=ru&x={x}&y={y}&z={z}', {
            subdomains: '0123', maxZoom: 20, credit: '© Google'
        }));
    }
    if (params['2gis'] === '1') {
        addBase('2ГИС', L.tileLayer('https://tile{s}.maps.2gis.com/tiles?x={x}&y={y}&z={z}&v=1', {
            subdomains: '0123', maxZoom: 18, credit: '© 2ГИС'
        }));
    }
    if (params.bing === '1') {
        addBase('Bing', new BingLayer('https://ecn.t{s}.tiles.virtualearth.net/tiles/r{q}?g=1&mkt=ru-RU', {
            subdomains: '0123', maxZoom: 19, credit: '© Microsoft'
        }));
    }
    addBase('Без подложки', L.layerGroup());

    // The credit names the provider whose tiles are on the screen. Until
    // they come, and while they cannot be reached, the coordinate grid is
    // what shows, and no provider is credited for it. (The providers' texts
    // are kept out of Leaflet's own "attribution" option, which would credit
    // a layer as soon as it is chosen.)
    var creditShown = '';
    function showCredit(text) {
        if (text === creditShown) {
            return;
        }
        if (creditShown) {
            map.attributionControl.removeAttribution(creditShown);
        }
        creditShown = text;
        if (text) {
            map.attributionControl.addAttribution(text);
        }
    }

    // The notice that the grid stands in for the tiles keeps to the view's
    // bottom-right corner, but in a pane of the map under the geozones' and
    // the objects' labels: a label there shows over it, never under it.
    map.createPane('noticePane');
    var noticePane = map.getPane('noticePane');
    noticePane.style.zIndex = 450;
    noticePane.style.pointerEvents = 'none';
    var tileNotice = document.getElementById('tileNotice');
    noticePane.appendChild(tileNotice);
    var NOTICE_MARGIN = { right: 10, bottom: 24 };
    function placeTileNotice() {
        if (tileNotice.style.display !== 'block') {
            return;
        }
        var size = map.getSize();
        var corner = map.containerPointToLayerPoint(
            [size.x - NOTICE_MARGIN.right, size.y - NOTICE_MARGIN.bottom]);
        L.DomUtil.setPosition(tileNotice,
            corner.subtract([tileNotice.offsetWidth, tileNotice.offsetHeight]));
    }
    function showTileNotice(shown) {
        tileNotice.style.display = shown ? 'block' : 'none';
        placeTileNotice();
    }
    map.on('move zoomend viewreset resize', placeTileNotice);

    var tileErrors = 0;
    function watchTiles(layer) {
        if (!layer.on || !(layer instanceof L.TileLayer)) {
            return;
        }
        layer.on('tileerror', function () {
            tileErrors++;
            if (tileErrors >= 2) {
                showTileNotice(true);
                showCredit('');
            }
        });
        layer.on('tileload', function () {
            tileErrors = 0;
            showTileNotice(false);
            if (map.hasLayer(layer)) {
                showCredit(layer.options.credit || '');
            }
        });
    }
    for (var b = 0; b < baseOrder.length; b++) {
        watchTiles(baseLayers[baseOrder[b]]);
    }

    var storedBase = storageGet(BASE_KEY);
    var firstBase = baseOrder.length > 2 ? baseOrder[1] : baseOrder[0];
    var currentBase = baseLayers[storedBase] ? storedBase : firstBase;
    baseLayers[currentBase].addTo(map);
    map.on('baselayerchange', function (e) {
        tileErrors = 0;
        showTileNotice(false);
        showCredit('');
        storageSet(BASE_KEY, e.name);
    });

    L.control.layers(baseLayers, null, { position: 'topright' }).addTo(map);
    L.control.scale({ imperial: false }).addTo(map);

    var HomeControl = L.Control.extend({
        options: { position: 'topleft' },
        onAdd: function () {
            var div = L.DomUtil.create('div', 'leaflet-bar home-button');
            var a = L.DomUtil.create('a', '', div);
            a.href = '#';
            a.title = 'Домашний вид';
            a.innerHTML = '&#8962;';
            L.DomEvent.on(a, 'click', function (e) {
                L.DomEvent.preventDefault(e);
                var h = homeView();
                map.setView([h.lat, h.lng], h.zoom || DEFAULT_VIEW.zoom);
            });
            L.DomEvent.disableClickPropagation(div);
            return div;
        }
    });
    new HomeControl().addTo(map);

    // ---------------------------------------------------------- object layer

    var animation = true;
    var devicesLayer = null;
    var deviceMarkers = {};
    var clustered = false;
    var layersVisible = true;

    function deviceClass(d) {
        if (toNumber(d.f_alarm) !== 0) {
            return 'dev-alarm';
        }
        if (toNumber(d.f_offline) !== 0) {
            return 'dev-offline';
        }
        if (d.curs !== undefined) {
            return 'dev-moving';
        }
        return 'dev-standing';
    }

    function deviceIcon(d) {
        var html = '';
        if (d.curs !== undefined) {
            var rot = 'rotate(' + toNumber(d.curs) + 'deg)';
            html += '<div class="dev-arrow" style="-webkit-transform:' + rot + ';transform:' + rot + '"></div>';
        }
        html += '<div class="dev-dot"></div>';
        if (d.f_favorite === true) {
            html += '<div class="dev-star">&#9733;</div>';
        }
        var labelStyle = d.fillStyle ? ' style="background:' + escapeHtml(d.fillStyle) + '"' : '';
        html += '<div class="dev-label"' + labelStyle + '><b>' + escapeHtml(d.textA) + '</b><span>' +
            escapeHtml(d.textB) + '</span></div>';
        return L.divIcon({
            className: 'dev-marker ' + deviceClass(d),
            html: html,
            iconSize: [24, 24],
            iconAnchor: [12, 12]
        });
    }

    function devicePopup(d) {
        var when = d.tm_event ? new Date(d.tm_event) : null;
        return '<b>' + escapeHtml(d.textA) + '</b><br>' + escapeHtml(d.textB) +
            (when && !isNaN(when.getTime()) ? '<br><small>' + escapeHtml(formatTime(when.getTime() / 1000)) + '</small>' : '');
    }

    // An object's marker builds its icon (the label's markup) only when it
    // is put on the map, and its pop-up only when it is first clicked: of a
    // clustered fleet of thousands only the few markers outside clusters in
    // view ever need either.
    var DeviceMarker = L.Marker.extend({
        options: { riseOnHover: true },

        // `fromGroup`: the layer it goes into passes the map's zoom events on.
        initialize: function (d, fromGroup) {
            L.Marker.prototype.initialize.call(this, [toNumber(d.lat), toNumber(d.lon)]);
            this.deviceData = d;
            this._zoomFromGroup = fromGroup === true;
        },

        getEvents: function () {
            return this._zoomFromGroup ? {} : L.Marker.prototype.getEvents.call(this);
        },

        onAdd: function (map) {
            if (!this._zoomFromGroup) {
                L.Marker.prototype.onAdd.call(this, map);
                return;
            }
            this._zoomAnimated = this._zoomAnimated && map.options.markerZoomAnimation;
            this._initIcon();
            this.update();
        },

        onRemove: function (map) {
            if (!this._zoomFromGroup) {
                L.Marker.prototype.onRemove.call(this, map);
                return;
            }
            this._removeIcon();
            this._removeShadow();
        },

        // A marker that moves near the view or away from it comes onto the
        // map or leaves it.
        setLatLng: function (latlng) {
            L.Marker.prototype.setLatLng.call(this, latlng);
            if (this._devicesGroup) {
                this._devicesGroup._place(this);
            }
            return this;
        },

        _initIcon: function () {
            var d = this.deviceData;
            if (this._iconData !== d) {
                this.options.icon = deviceIcon(d);
                this.options.title = d.textA || '';
                this._iconData = d;
            }
            L.Marker.prototype._initIcon.call(this);
        },

        // A new position without the marker's "move" event, for a marker
        // the layer has just let go of in a batch: the cluster layer keeps
        // listening to such a marker, and on that event would take it back
        // in by itself, re-clustering once per marker.
        placeAt: function (latlng) {
            this._latlng = L.latLng(latlng);
            if (this._map) {
                this.update();
            }
            return this;
        },

        setDeviceData: function (d) {
            this.deviceData = d;
            if (this._map) {
                // Most live states change nothing that shows (a new time, the
                // same label): the marker's markup is then left alone.
                var look = deviceIcon(d);
                var shown = this.options.icon.options;
                if (look.options.html !== shown.html || look.options.className !== shown.className) {
                    this.options.icon = look;
                    this.options.title = d.textA || '';
                    this._iconData = d;
                    L.Marker.prototype._initIcon.call(this);
                } else {
                    this._iconData = d;
                }
                this.update();
            }
            if (this.getPopup()) {
                this.setPopupContent(devicePopup(d));
            }
        }
    });

    // One handler for every object marker, on the layer that holds them.
    function onDeviceClick(e) {
        var marker = e.layer;
        if (!marker || !marker.deviceData) {
            return;
        }
        if (!marker.getPopup()) {
            // From now on the marker opens its pop-up itself.
            marker.bindPopup(devicePopup(marker.deviceData)).openPopup();
        }
        callBridge('devMarkerClicked', [toNumber(marker.deviceData.id)]);
    }

    // Without clustering a fleet of thousands would put thousands of labels
    // into the page, and laying them out is what a rebuild would spend its
    // time on, while a dispatcher sees only those in the view. This layer
    // holds every object's marker but puts on the map only those in the view
    // and a margin around it (half the view's size on each side: a pan of up
    // to half a screen, or a zoom out by one step, finds them already
    // there); when the map has zoomed or moved far enough, one pass over the
    // markers adds those that came near and takes away those that went far.
    //
    // Leaflet hangs each marker's zoom handlers on the map, scanning the
    // map's list of them once per marker added or removed; the layer takes
    // the map's zoom events once instead and moves its markers itself.
    var VIEW_MARGIN = 0.5;
    // A move that leaves this much of the margin on every side changes
    // nothing: short drags cost no work when they end.
    var KEPT_MARGIN = 0.25;

    var DevicesGroup = L.FeatureGroup.extend({
        getEvents: function () {
            var events = {
                zoom: this._updateMarkers,
                viewreset: this._updateMarkers,
                moveend: this._placeAll
            };
            if (this._zoomAnimated) {
                events.zoomanim = this._animateMarkers;
            }
            return events;
        },

        addLayer: function (marker) {
            if (this.hasLayer(marker)) {
                return this;
            }
            marker.addEventParent(this);
            marker._devicesGroup = this;
            this._layers[this.getLayerId(marker)] = marker;
            this._place(marker);
            return this.fire('layeradd', { layer: marker });
        },

        removeLayer: function (marker) {
            var id = marker in this._layers ? marker : this.getLayerId(marker);
            marker = this._layers[id];
            if (!marker) {
                return this;
            }
            marker.removeEventParent(this);
            marker._devicesGroup = null;
            delete this._layers[id];
            if (this._map) {
                this._map.removeLayer(marker);
            }
            return this.fire('layerremove', { layer: marker });
        },

        onAdd: function () {
            this._placeAll();
        },

        onRemove: function (map) {
            this.eachLayer(function (marker) {
                map.removeLayer(marker);
            });
            this._area = null;
        },

        // Whether the marker is put on the map, by where it is now.
        _place: function (marker) {
            var map = this._map;
            if (!map || !this._area) {
                return;
            }
            var near = !marker._retired && this._area.contains(marker.getLatLng());
            if (near !== map.hasLayer(marker)) {
                if (near) {
                    map.addLayer(marker);
                } else {
                    map.removeLayer(marker);
                }
            }
        },

        // `moved`: the map's moveend; without it (the layer put on the map)
        // every marker is placed.
        _placeAll: function (moved) {
            var map = this._map;
            var view = map.getBounds();
            if (moved && this._area && this._areaZoom === map.getZoom() &&
                this._area.contains(view.pad(KEPT_MARGIN))) {
                return;
            }
            this._area = view.pad(VIEW_MARGIN);
            this._areaZoom = map.getZoom();
            this.eachLayer(this._place, this);
        },

        _updateMarkers: function () {
            this.eachLayer(function (marker) {
                marker.update();
            });
        },

        _animateMarkers: function (e) {
            this.eachLayer(function (marker) {
                if (marker._map && marker._zoomAnimated) {
                    marker._animateZoom(e);
                }
            });
        }
    });

    // The cluster layer, moving any number of its markers in one pass: each
    // out of its clusters, to its new place, back in, and then one update
    // of what is in view. (Its own removal and addition in bulk each end
    // with that update, and the markers it lets go of would come back one
    // by one on their "move" events.) A cluster in view is drawn anew only
    // when its count changed: a marker that moved within its cluster
    // changes nothing there.
    var DevicesClusterGroup = L.MarkerClusterGroup && L.MarkerClusterGroup.extend({
        options: {
            showCoverageOnHover: false,
            maxClusterRadius: 50,
            iconCreateFunction: function (cluster) {
                cluster._drawnCount = cluster.getChildCount();
                return L.MarkerClusterGroup.prototype._defaultIconCreateFunction(cluster);
            }
        },

        moveLayers: function (markers, targets) {
            var i;
            if (!this._map) {
                // Off the map the layer only lists its markers.
                this.removeLayers(markers);
                for (i = 0; i < markers.length; i++) {
                    markers[i].placeAt(targets[i]);
                }
                this.addLayers(markers);
                return this;
            }
            var shown = this._featureGroup;
            if (this._unspiderfy) {
                this._unspiderfy();
            }
            // Each marker out and straight back in: a cluster whose markers
            // all move a little stays the same cluster, not dissolved and
            // made anew.
            for (i = 0; i < markers.length; i++) {
                var m = markers[i];
                if (m.__parent) {
                    this._removeLayer(m, true, true);
                }
                if (shown.hasLayer(m)) {
                    shown.removeLayer(m);
                }
                m.placeAt(targets[i]);
                this._addLayer(m, this._maxZoom);
                // A new cluster of two takes the other marker off the map.
                var parent = m.__parent;
                if (parent && parent.getChildCount() === 2) {
                    var pair = parent.getAllChildMarkers();
                    shown.removeLayer(pair[0] === m ? pair[1] : pair[0]);
                }
            }
            this._topClusterLevel._recalculateBounds();
            this._refreshClustersIcons();
            this._topClusterLevel._recursivelyAddChildrenToMap(null, this._zoom, this._currentShownBounds);
            return this;
        },

        _refreshClustersIcons: function () {
            this._featureGroup.eachLayer(function (c) {
                if (c instanceof L.MarkerCluster && c._iconNeedsUpdate &&
                    c._drawnCount !== c.getChildCount()) {
                    c._updateIcon();
                }
            });
        }
    });

    function makeDevicesLayer(cluster) {
        var layer = cluster && DevicesClusterGroup ? new DevicesClusterGroup() : new DevicesGroup();
        return layer.on('click', onDeviceClick);
    }

    function newDeviceMarker(d) {
        return new DeviceMarker(d, !clustered);
    }

    function attachDevicesLayer() {
        if (devicesLayer && layersVisible && !map.hasLayer(devicesLayer)) {
            devicesLayer.addTo(map);
        }
    }

    // The cluster layer takes many markers in one call (`batch`, it
    // reclusters once); a plain layer takes them one by one (`single`).
    function onDevicesLayer(batch, single, markers) {
        // The cluster layer updates what is in view even for none.
        if (!markers.length) {
            return;
        }
        if (devicesLayer[batch]) {
            devicesLayer[batch](markers);
            return;
        }
        for (var i = 0; i < markers.length; i++) {
            devicesLayer[single](markers[i]);
        }
    }

    function addToDevicesLayer(markers) {
        onDevicesLayer('addLayers', 'addLayer', markers);
    }

    function removeFromDevicesLayer(markers) {
        onDevicesLayer('removeLayers', 'removeLayer', markers);
    }

    // Markers whose object moved, each to its target: the cluster layer
    // moves them in one pass; a plain layer places each where it goes.
    function moveInDevicesLayer(markers, targets) {
        if (!markers.length) {
            return;
        }
        if (devicesLayer.moveLayers) {
            devicesLayer.moveLayers(markers, targets);
            return;
        }
        removeFromDevicesLayer(markers);
        for (var i = 0; i < markers.length; i++) {
            markers[i].placeAt(targets[i]);
        }
        addToDevicesLayer(markers);
    }

    // The markers of the last clearing, by id, still in the (detached)
    // layer: the rebuild that follows a clearing keeps those it is sent
    // again, so an unchanged fleet is not clustered anew.
    var retiredMarkers = {};
    var retiredCount = 0;

    // A rebuild takes up its list a slice at a time, the page handing the
    // program its turn between the slices (a whole fleet in one go holds the
    // program still for a second and more: its server's pings, its windows).
    // `list` the markers sent, `next` the first not taken up yet, `at` where
    // each of those waits in `list`, by id, `size` the next slice's length.
    // The first slice is of REBUILD_SLICE markers; the next ones are sized
    // by what it took to about REBUILD_SLICE_MS each: the page is painted
    // between slices, so fewer, longer ones finish the rebuild sooner.
    var REBUILD_SLICE = 1000;
    var REBUILD_SLICE_MS = 120;
    var rebuilding = null;

    function stopRebuilding() {
        if (rebuilding) {
            window.clearTimeout(rebuilding.timer);
            rebuilding = null;
        }
    }

    // A clearing that no rebuild took up ends here for good.
    function dropRetiredMarkers() {
        if (retiredCount === 0 || rebuilding) {
            return;
        }
        var shown = false;
        for (var key in deviceMarkers) {
            if (deviceMarkers.hasOwnProperty(key)) {
                shown = true;
                break;
            }
        }
        if (!shown) {
            retiredMarkers = {};
            retiredCount = 0;
            devicesLayer.clearLayers();
            return;
        }
        var leftovers = [];
        for (var id in retiredMarkers) {
            if (retiredMarkers.hasOwnProperty(id)) {
                leftovers.push(retiredMarkers[id]);
            }
        }
        retiredMarkers = {};
        retiredCount = 0;
        removeFromDevicesLayer(leftovers);
    }

    window.clearDevMarkers = function () {
        stopRebuilding();
        if (devicesLayer && map.hasLayer(devicesLayer)) {
            map.removeLayer(devicesLayer);
        }
        for (var id in deviceMarkers) {
            if (deviceMarkers.hasOwnProperty(id)) {
                if (!retiredMarkers.hasOwnProperty(id)) {
                    retiredCount++;
                }
                retiredMarkers[id] = deviceMarkers[id];
                // The plain layer leaves it off the map until it is taken up.
                deviceMarkers[id]._retired = true;
            }
        }
        deviceMarkers = {};
    };

    function newDevicesLayer(cluster) {
        if (devicesLayer && map.hasLayer(devicesLayer)) {
            map.removeLayer(devicesLayer);
        }
        devicesLayer = makeDevicesLayer(cluster);
        clustered = cluster;
        retiredMarkers = {};
        retiredCount = 0;
    }

    window.addDeviceLabels = function (json, cluster) {
        var list = parseJson(json);
        window.clearDevMarkers();
        if (!list || !list.length) {
            return;
        }
        var wantCluster = toNumber(cluster) !== 0;
        var kept = 0;
        var at = {};
        for (var k = 0; k < list.length; k++) {
            if (retiredMarkers.hasOwnProperty(list[k].id)) {
                kept++;
            }
            at[list[k].id] = k;
        }
        // Mostly other objects, or the other kind of layer: a fresh layer
        // costs less than taking the old markers out one by one.
        if (!devicesLayer || wantCluster !== clustered || kept * 2 < retiredCount) {
            newDevicesLayer(wantCluster);
        }
        // The layer goes on the map first: off the map the cluster layer
        // checks every marker it is given against all those given before;
        // the plain layer then places each marker once, as it is taken up.
        attachDevicesLayer();
        rebuilding = { list: list, next: 0, at: at, timer: null, size: REBUILD_SLICE };
        takeUpRebuildSlice();
    };

    function takeUpRebuildSlice() {
        var r = rebuilding;
        var started = Date.now();
        var first = r.next;
        var end = Math.min(r.list.length, first + r.size);
        var added = [];
        var moved = [];
        var targets = [];
        var kept = [];
        for (var i = r.next; i < end; i++) {
            var d = r.list[i];
            if (r.at[d.id] === i) {
                delete r.at[d.id];
            }
            var marker = retiredMarkers[d.id];
            if (marker && !deviceMarkers[d.id]) {
                delete retiredMarkers[d.id];
                retiredCount--;
                marker._retired = false;
                var to = L.latLng(toNumber(d.lat), toNumber(d.lon));
                if (!to.equals(marker.getLatLng())) {
                    moved.push(marker);
                    targets.push(to);
                } else {
                    kept.push(marker);
                }
                marker.setDeviceData(d);
            } else {
                marker = newDeviceMarker(d);
                added.push(marker);
            }
            deviceMarkers[d.id] = marker;
        }
        r.next = end;
        moveInDevicesLayer(moved, targets);
        addToDevicesLayer(added);
        if (devicesLayer._place) {
            for (var p = 0; p < kept.length; p++) {
                devicesLayer._place(kept[p]);
            }
        }
        if (end < r.list.length) {
            var perMarker = Math.max(Date.now() - started, 1) / (end - first);
            r.size = Math.max(REBUILD_SLICE, Math.floor(REBUILD_SLICE_MS / perMarker));
            r.timer = window.setTimeout(takeUpRebuildSlice, 0);
            return;
        }
        rebuilding = null;
        dropRetiredMarkers();
        attachDevicesLayer();
    }

    function moveMarker(marker, to) {
        var from = marker.getLatLng();
        if (!animation || clustered || from.distanceTo(to) > 20000 || !map.hasLayer(marker)) {
            if (clustered && devicesLayer) {
                devicesLayer.removeLayer(marker);
                marker.setLatLng(to);
                devicesLayer.addLayer(marker);
            } else {
                marker.setLatLng(to);
            }
            return;
        }
        var steps = 20;
        var step = 0;
        var timer = window.setInterval(function () {
            step++;
            var t = step / steps;
            marker.setLatLng([from.lat + (to.lat - from.lat) * t, from.lng + (to.lng - from.lng) * t]);
            if (step >= steps) {
                window.clearInterval(timer);
            }
        }, 25);
    }

    // Live states of any number of objects in one call. The cluster layer
    // takes the moved markers out and back in two batches (it reclusters
    // once each way, not once per marker); a plain layer places each marker
    // where it goes.
    window.updateMarkers = function (json) {
        var list = parseJson(json);
        if (!list || !list.length) {
            return;
        }
        if (!devicesLayer) {
            newDevicesLayer(clustered);
        }
        dropRetiredMarkers();
        var added = [];
        var moved = [];
        var targets = [];
        for (var i = 0; i < list.length; i++) {
            var d = list[i];
            if (rebuilding && rebuilding.at.hasOwnProperty(d.id)) {
                // Not taken up yet: it will be, as it is now.
                rebuilding.list[rebuilding.at[d.id]] = d;
                continue;
            }
            var marker = deviceMarkers[d.id];
            if (!marker) {
                marker = newDeviceMarker(d);
                deviceMarkers[d.id] = marker;
                added.push(marker);
                continue;
            }
            var to = L.latLng(toNumber(d.lat), toNumber(d.lon));
            marker.setDeviceData(d);
            if (!clustered) {
                moveMarker(marker, to);
            } else if (!to.equals(marker.getLatLng())) {
                moved.push(marker);
                targets.push(to);
            }
        }
        moveInDevicesLayer(moved, targets);
        addToDevicesLayer(added);
        attachDevicesLayer();
    };

    // What the objects layer holds, for the console and for tests: the ids
    // of the objects it accounts for, and of those whose marker is in the
    // page now (in view or near it, not in a cluster), both sorted.
    // With `withPositions`, also each object's position as its marker has
    // it: {id: [lat, lon]}.
    window.devMarkersState = function(withPositions) {
        var objects = [];
        var drawn = [];
        var positions = {};
        for (var id in deviceMarkers) {
            if (deviceMarkers.hasOwnProperty(id) && devicesLayer && devicesLayer.hasLayer(deviceMarkers[id])) {
                objects.push(toNumber(id));
                if (deviceMarkers[id]._icon && deviceMarkers[id]._map) {
                    drawn.push(toNumber(id));
                }
                if (withPositions) {
                    var at = deviceMarkers[id].getLatLng();
                    positions[id] = [ at.lat, at.lng ];
                }
            }
        }
        var byNumber = function (a, b) { return a - b; };
        var state = {
            // Markers of a rebuild not taken up yet.
            pending : rebuilding ? rebuilding.list.length - rebuilding.next : 0,
            // Every marker the layer holds, those of a clearing included.
            inLayer : devicesLayer ? devicesLayer.getLayers().length : 0,
            clustered : clustered,
            objects : objects.sort(byNumber),
            drawn : drawn.sort(byNumber)
        };
        if (withPositions) {
            state.positions = positions;
        }
        return state;
    };

    window.setMapView = function (json) {
        var p = parseJson(json);
        if (!p) {
            return;
        }
        var zoom = Math.max(map.getZoom(), 14);
        map.setView([toNumber(p.lat), toNumber(p.lon)], zoom, { animate: animation });
    };

    var pointMarker = null;
    window.centerMapView = function (json, showMarker) {
        var p = parseJson(json);
        if (!p) {
            return;
        }
        var at = L.latLng(toNumber(p.lat), toNumber(p.lon));
        if (pointMarker) {
            map.removeLayer(pointMarker);
            pointMarker = null;
        }
        if (toNumber(showMarker) !== 0) {
            pointMarker = L.marker(at, {
                icon: L.divIcon({ className: 'point-marker', iconSize: [18, 18], iconAnchor: [9, 9] }),
                interactive: false,
                zIndexOffset: 1000
            });
            if (layersVisible) {
                pointMarker.addTo(map);
            }
        }
        map.panTo(at, { animate: animation });
    };

    window.setAnimation = function (on) {
        animation = on === true || on === 'true' || on === 1;
        return animation;
    };

    window.saveMapPosition = function () {
        var c = map.getCenter();
        return storageSet(HOME_KEY, JSON.stringify({ lat: c.lat, lng: c.lng, zoom: map.getZoom() }));
    };

    // ----------------------------------------------------------------- track

    var trackLayer = L.featureGroup();

    function trackIcon(e) {
        var icon = String(e.icon || '');
        if (icon.indexOf('start') === 0 || icon.indexOf('finish') === 0) {
            return L.divIcon({
                className: 'trk-marker ' + (icon.indexOf('start') === 0 ? 'trk-start' : 'trk-finish'),
                html: '<div class="trk-pole"></div><div class="trk-flag"></div>',
                iconSize: [24, 24],
                iconAnchor: [8, 22]
            });
        }
        return L.divIcon({
            className: 'trk-marker',
            html: '<div class="trk-parking">P</div>',
            iconSize: [20, 20],
            iconAnchor: [10, 10]
        });
    }

    window.clearTrack = function () {
        trackLayer.clearLayers();
        if (pointMarker) {
            map.removeLayer(pointMarker);
            pointMarker = null;
        }
    };

    window.drawTrack = function (json) {
        var doc = parseJson(json);
        trackLayer.clearLayers();
        if (!doc) {
            return;
        }
        var line = null;
        var feature = doc.track;
        if (feature && feature.geometry && feature.geometry.coordinates &&
            feature.geometry.coordinates.length > 0) {
            var style = (feature.properties && feature.properties.style) || {};
            line = L.geoJSON(feature, {
                style: function () {
                    return { color: style.color || '#0000FF', opacity: style.opacity || 0.8, weight: style.weight || 3 };
                }
            });
            trackLayer.addLayer(line);
        }
        var events = doc.events || [];
        for (var i = 0; i < events.length; i++) {
            var e = events[i];
            var m = L.marker([toNumber(e.lat), toNumber(e.lon)], { icon: trackIcon(e), title: e.textB || '' });
            // textC carries the program's own markup (the bold time).
            m.bindPopup(String(e.textC || ''));
            trackLayer.addLayer(m);
        }
        if (layersVisible && !map.hasLayer(trackLayer)) {
            trackLayer.addTo(map);
        }
        if (line && line.getBounds().isValid()) {
            map.fitBounds(line.getBounds(), { padding: [40, 40], maxZoom: 16, animate: animation });
        }
    };

    // ------------------------------------------------------- notice pop-ups

    var noticePopup = null;
    var noticeBody = '';
    var noticeHasPlace = false;

    function noticeContent(addressHtml) {
        return '<div class="notice-popup">' + noticeBody + addressHtml + '</div>';
    }

    window.openNoticePopup = function (notice) {
        notice = parseJson(notice) || {};
        var sender = parseJson(notice.senderData || '{}') || {};
        var lon = toNumber(sender.lon);
        var lat = toNumber(sender.lat);
        noticeHasPlace = lon !== 0 && lat !== 0;
        var at = noticeHasPlace ? L.latLng(lat, lon) : map.getCenter();
        noticeBody = '<div class="title">' + escapeHtml(notice.title || 'Уведомление') + '</div>' +
            (notice.time ? '<div class="time">' + escapeHtml(formatTime(toNumber(notice.time))) + '</div>' : '') +
            (sender.name ? '<div>' + escapeHtml(sender.name) + '</div>' : '') +
            '<div>' + escapeHtml(notice.message || '') + '</div>';
        if (noticePopup) {
            map.closePopup(noticePopup);
        }
        noticePopup = L.popup({ maxWidth: 320, autoPan: true }).setLatLng(at).setContent(noticeContent(
            noticeHasPlace ? '<div class="addr pending" id="noticeAddress">Определение адреса…</div>' : ''));
        noticePopup.openOn(map);
    };

    window.appendAddressToNoticePopup = function (text) {
        if (!noticePopup || !noticeHasPlace || !map.hasLayer(noticePopup)) {
            return;
        }
        noticePopup.setContent(noticeContent('<div class="addr" id="noticeAddress">' +
            (text ? escapeHtml(text) : 'Адрес не определён') + '</div>'));
    };

    // ------------------------------------------------------ page geocoding

    var geocoderName = '';

    window.setGeocoderName = function (name) {
        geocoderName = String(name || '');
    };

    function geocodePartsFrom(answer) {
        var g = answer && answer.features && answer.features[0] && answer.features[0].properties &&
            answer.features[0].properties.geocoding;
        if (!g) {
            return '';
        }
        var parts = [];
        if (g.state) {
            parts.push(g.state);
        }
        if (g.city || g.county) {
            parts.push(g.city || g.county);
        }
        if (g.street) {
            parts.push(g.housenumber ? g.street + ', ' + g.housenumber : g.street);
        } else if (g.name) {
            parts.push(g.name);
        }
        // Parts separated by "|" and closed by one more; the program strips it.
        return parts.length ? parts.join('|') + '|' : '';
    }

    // Answers every call exactly once through returnResult, with an empty
    // text when the address cannot be found.
    window.resolveGeoCode = function (lon, lat, id) {
        var answered = false;
        function answer(text) {
            if (!answered) {
                answered = true;
                callBridge('returnResult', [id, text]);
            }
        }
        var origin = window.location.protocol === 'http:' || window.location.protocol === 'https:' ?
            window.location.protocol + '//' + window.location.host : '';
        if (!origin) {
            window.setTimeout(function () { answer(''); }, 0);
            return;
        }
        var xhr = new XMLHttpRequest();
        var url = origin + '/reverse/?lat=' + toNumber(lat).toFixed(6) + '&lon=' + toNumber(lon).toFixed(6) +
            '&zoom=18&addressdetails=1&format=geocodejson&accept-language=ru';
        var timer = window.setTimeout(function () {
            xhr.abort();
            answer('');
        }, 1500);
        xhr.onreadystatechange = function () {
            if (xhr.readyState !== 4) {
                return;
            }
            window.clearTimeout(timer);
            answer(xhr.status === 200 ? geocodePartsFrom(parseJson(xhr.responseText)) : '');
        };
        try {
            xhr.open('GET', url, true);
            xhr.send();
        } catch (e) {
            window.clearTimeout(timer);
            answer('');
        }
    };

    // ------------------------------------------------------- geozones layer

    var zones = {};
    var geozonesLayer = L.featureGroup().addTo(map);
    var selectedZone = null;
    var NORMAL_STYLE = { color: '#1f6fb2', weight: 2, opacity: 0.9, fillColor: '#3a8fd8', fillOpacity: 0.15 };
    var SELECTED_STYLE = { color: '#e8590c', weight: 3, opacity: 1, fillColor: '#f08c3a', fillOpacity: 0.25 };

    function zoneStyle(zone, selected) {
        var s = L.extend({}, selected ? SELECTED_STYLE : NORMAL_STYLE);
        if (zone.isBorder === true) {
            s.fill = false;
        }
        return s;
    }

    function ringToLatLngs(ring) {
        var out = [];
        for (var i = 0; i < ring.length; i++) {
            if (!ring[i] || ring[i].length < 2 || !isFinite(ring[i][0]) || !isFinite(ring[i][1])) {
                return null;
            }
            out.push([ring[i][1], ring[i][0]]);
        }
        return out;
    }

    function polygonLatLngs(coordinates) {
        if (!coordinates || !coordinates.length) {
            return null;
        }
        // A single ring (as the drawing tools report it) or a list of rings.
        var rings = typeof coordinates[0][0] === 'number' ? [coordinates] : coordinates;
        var out = [];
        for (var i = 0; i < rings.length; i++) {
            var ll = ringToLatLngs(rings[i]);
            if (!ll) {
                return null;
            }
            out.push(ll);
        }
        return out.length && out[0].length >= 3 ? out : null;
    }

    function zoneLayer(zone) {
        var geo = typeof zone.geozone === 'string' ? parseJson(zone.geozone) : zone.geozone;
        if (!geo || !geo.type) {
            return null;
        }
        var style = zoneStyle(zone, false);
        if (geo.type === 'Point') {
            var c = geo.coordinates;
            var radius = toNumber(zone.radius);
            if (!c || c.length < 2 || !isFinite(c[0]) || !isFinite(c[1]) || !(radius > 0)) {
                return null;
            }
            return L.circle([c[1], c[0]], L.extend({ radius: radius }, style));
        }
        if (geo.type === 'Polygon') {
            var ll = polygonLatLngs(geo.coordinates);
            return ll ? L.polygon(ll, style) : null;
        }
        if (geo.type === 'MultiPolygon' && geo.coordinates) {
            var all = [];
            for (var i = 0; i < geo.coordinates.length; i++) {
                var p = polygonLatLngs(geo.coordinates[i]);
                if (p) {
                    all.push(p);
                }
            }
            return all.length ? L.polygon(all, style) : null;
        }
        return null;
    }

    function updateZoneLabels() {
        var el = map.getContainer();
        if (map.getZoom() >= GEOZONE_LABEL_ZOOM) {
            L.DomUtil.removeClass(el, 'gz-labels-hidden');
        } else {
            L.DomUtil.addClass(el, 'gz-labels-hidden');
        }
    }
    map.on('zoomend', updateZoneLabels);
    updateZoneLabels();

    // Geozone names go under the objects' labels: over a geozone it is the
    // objects the operator reads. (Leaflet's own tooltip pane is above the
    // markers.)
    map.createPane('geozoneLabelPane');
    map.getPane('geozoneLabelPane').style.zIndex = 550;
    map.getPane('geozoneLabelPane').style.pointerEvents = 'none';

    function showZone(zone) {
        var id = toNumber(zone.id);
        var layer = zoneLayer(zone);
        if (!layer) {
            log('geozone ' + id + ' skipped: unusable geometry');
            return false;
        }
        if (zone.name) {
            layer.bindTooltip(escapeHtml(zone.name), {
                permanent: true, direction: 'center', className: 'gz-label', opacity: 1,
                pane: 'geozoneLabelPane'
            });
        }
        layer.on('click', function (e) {
            if (drawing) {
                return;
            }
            L.DomEvent.stopPropagation(e);
            callBridge('geoLayerReturn', ['clicked', String(id)]);
        });
        zones[id] = { data: zone, layer: layer };
        geozonesLayer.addLayer(layer);
        if (selectedZone === id) {
            layer.setStyle(zoneStyle(zone, true));
        }
        return true;
    }

    window.drawGeoZone = function (json) {
        var zone = parseJson(json);
        if (!zone) {
            return false;
        }
        window.removeGeoZone(toNumber(zone.id));
        return showZone(zone);
    };

    window.removeGeoZone = function (id) {
        id = toNumber(id);
        var z = zones[id];
        if (!z) {
            return;
        }
        if (editing && editing.id === id) {
            stopEditing(false);
        }
        geozonesLayer.removeLayer(z.layer);
        delete zones[id];
    };

    window.clearGeoZonesLayer = function () {
        if (editing) {
            stopEditing(false);
        }
        geozonesLayer.clearLayers();
        zones = {};
        selectedZone = null;
        callBridge('geoLayerReturn', ['cleared', '']);
    };

    window.centerOnGeoZone = function (id) {
        var z = zones[toNumber(id)];
        if (!z) {
            return;
        }
        var bounds = z.layer.getBounds();
        if (bounds.isValid()) {
            map.fitBounds(bounds, { padding: [40, 40], maxZoom: 17, animate: animation });
        }
    };

    window.setSelectedStyle = function (id) {
        id = toNumber(id);
        selectedZone = id;
        for (var key in zones) {
            if (zones.hasOwnProperty(key)) {
                var z = zones[key];
                var selected = toNumber(key) === id;
                z.layer.setStyle(zoneStyle(z.data, selected));
                if (selected) {
                    z.layer.bringToFront();
                }
            }
        }
    };

    window.setLayersVisible = function (visible) {
        layersVisible = visible === true || visible === 'true' || visible === 1;
        dropRetiredMarkers();
        var others = [devicesLayer, trackLayer, pointMarker];
        for (var i = 0; i < others.length; i++) {
            if (!others[i]) {
                continue;
            }
            if (layersVisible) {
                if (!map.hasLayer(others[i])) {
                    others[i].addTo(map);
                }
            } else if (map.hasLayer(others[i])) {
                map.removeLayer(others[i]);
            }
        }
    };

    // ------------------------------------------------ drawing and editing

    var hint = document.getElementById('drawHint');
    function showHint(text) {
        hint.innerHTML = text;
        hint.style.display = text ? 'block' : 'none';
    }

    function lngLat(ll) {
        return [Math.round(ll.lng * 1e7) / 1e7, Math.round(ll.lat * 1e7) / 1e7];
    }

    function closedRing(latlngs) {
        var ring = [];
        for (var i = 0; i < latlngs.length; i++) {
            ring.push(lngLat(latlngs[i]));
        }
        if (ring.length) {
            ring.push([ring[0][0], ring[0][1]]);
        }
        return ring;
    }

    var drawing = null;

    function handleIcon(cls, size) {
        return L.divIcon({ className: cls, iconSize: [size, size], iconAnchor: [size / 2, size / 2] });
    }

    function endDrawing() {
        if (!drawing) {
            return;
        }
        map.off('click', onDrawClick);
        map.off('mousemove', onDrawMove);
        map.off('dblclick', onDrawDblClick);
        map.off('contextmenu', onDrawCancel);
        if (drawing.group) {
            map.removeLayer(drawing.group);
        }
        L.DomUtil.removeClass(map.getContainer(), 'drawing');
        map.doubleClickZoom.enable();
        showHint('');
        drawing = null;
    }

    function finishDrawing(geometry, radius) {
        endDrawing();
        var zone = { id: 0, name: '', geozone: geometry, radius: radius, isBorder: false };
        window.removeGeoZone(0);
        showZone(zone);
        window.setSelectedStyle(0);
        callBridge('saveGeoZone', [0, '', JSON.stringify(geometry), radius]);
    }

    function redrawSketch() {
        var g = drawing.group;
        g.clearLayers();
        if (drawing.type === 'Polygon') {
            if (drawing.points.length > 0) {
                var path = drawing.points.slice();
                if (drawing.cursor) {
                    path.push(drawing.cursor);
                }
                g.addLayer(L.polyline(path, { color: '#e8590c', weight: 2, dashArray: '5,5', interactive: false }));
                if (drawing.points.length >= 3) {
                    g.addLayer(L.polygon(drawing.points, { color: '#e8590c', weight: 2, fillOpacity: 0.15, interactive: false }));
                }
            }
            for (var i = 0; i < drawing.points.length; i++) {
                var v = L.marker(drawing.points[i], { icon: handleIcon('gz-handle', 10), zIndexOffset: 2000 });
                if (i === 0) {
                    v.on('click', function (e) {
                        L.DomEvent.stopPropagation(e);
                        if (drawing && drawing.points.length >= 3) {
                            finishDrawing({ type: 'Polygon', coordinates: closedRing(drawing.points) }, 0);
                        }
                    });
                }
                g.addLayer(v);
            }
        } else if (drawing.center) {
            var r = drawing.cursor ? drawing.center.distanceTo(drawing.cursor) : 0;
            g.addLayer(L.marker(drawing.center, { icon: handleIcon('gz-handle', 10), interactive: false }));
            if (r > 0) {
                g.addLayer(L.circle(drawing.center, { radius: r, color: '#e8590c', weight: 2, fillOpacity: 0.15, interactive: false }));
            }
        }
    }

    function onDrawClick(e) {
        if (!drawing) {
            return;
        }
        if (drawing.type === 'Polygon') {
            var last = drawing.points[drawing.points.length - 1];
            if (!last || !last.equals(e.latlng)) {
                drawing.points.push(e.latlng);
            }
            // The program's browser reports a double click only as a second
            // click (detail 2), never as a dblclick event.
            if (e.originalEvent && e.originalEvent.detail >= 2 && drawing.points.length >= 3) {
                finishDrawing({ type: 'Polygon', coordinates: closedRing(drawing.points) }, 0);
                return;
            }
        } else if (!drawing.center) {
            drawing.center = e.latlng;
        } else {
            var radius = Math.round(drawing.center.distanceTo(e.latlng));
            if (radius > 0) {
                finishDrawing({ type: 'Point', coordinates: lngLat(drawing.center) }, radius);
                return;
            }
        }
        redrawSketch();
    }

    function onDrawMove(e) {
        if (!drawing) {
            return;
        }
        drawing.cursor = e.latlng;
        redrawSketch();
    }

    function onDrawDblClick(e) {
        L.DomEvent.stop(e);
        if (drawing && drawing.type === 'Polygon' && drawing.points.length >= 3) {
            finishDrawing({ type: 'Polygon', coordinates: closedRing(drawing.points) }, 0);
        }
    }

    function onDrawCancel() {
        if (!drawing) {
            return;
        }
        endDrawing();
        callBridge('geoLayerReturn', ['drawCanceled', '']);
    }

    window.beginDrawGeoZone = function (type) {
        endDrawing();
        if (editing) {
            stopEditing(true);
        }
        drawing = {
            type: type === 'Point' ? 'Point' : 'Polygon',
            points: [],
            center: null,
            cursor: null,
            group: L.layerGroup().addTo(map)
        };
        map.doubleClickZoom.disable();
        L.DomUtil.addClass(map.getContainer(), 'drawing');
        map.on('click', onDrawClick);
        map.on('mousemove', onDrawMove);
        map.on('dblclick', onDrawDblClick);
        map.on('contextmenu', onDrawCancel);
        showHint(drawing.type === 'Polygon' ?
            'Отметьте вершины щелчками; двойной щелчок или щелчок по первой вершине — готово; Esc — отмена' :
            'Щелчок — центр круга, второй щелчок — радиус; Esc — отмена');
    };

    window.cancelDrawGeoZone = function () {
        endDrawing();
    };

    var editing = null;

    function zoneGeometry(z) {
        var data = z.data;
        return typeof data.geozone === 'string' ? parseJson(data.geozone) : data.geozone;
    }

    function reportEdit() {
        var z = zones[editing.id];
        if (!z) {
            return;
        }
        var geometry;
        var radius = 0;
        if (editing.circle) {
            geometry = { type: 'Point', coordinates: lngLat(z.layer.getLatLng()) };
            radius = Math.round(z.layer.getRadius());
        } else {
            geometry = { type: 'Polygon', coordinates: closedRing(editing.points) };
        }
        z.data = L.extend({}, z.data, { geozone: geometry, radius: radius });
        callBridge('saveGeoZone', [editing.id, z.data.name || '', JSON.stringify(geometry), radius]);
    }

    function radiusHandlePos(circle) {
        var c = circle.getLatLng();
        var b = circle.getBounds();
        return L.latLng(c.lat, b.getEast());
    }

    function buildHandles() {
        var g = editing.handles;
        g.clearLayers();
        var z = zones[editing.id];
        if (!z) {
            return;
        }
        if (editing.circle) {
            var centre = L.marker(z.layer.getLatLng(), { icon: handleIcon('gz-handle', 12), draggable: true, zIndexOffset: 2000 });
            var edge = L.marker(radiusHandlePos(z.layer), { icon: handleIcon('gz-handle-radius', 12), draggable: true, zIndexOffset: 2000 });
            centre.on('drag', function () {
                z.layer.setLatLng(centre.getLatLng());
                edge.setLatLng(radiusHandlePos(z.layer));
            });
            edge.on('drag', function () {
                z.layer.setRadius(Math.max(1, z.layer.getLatLng().distanceTo(edge.getLatLng())));
            });
            centre.on('dragend', reportEdit);
            edge.on('dragend', function () {
                edge.setLatLng(radiusHandlePos(z.layer));
                reportEdit();
            });
            g.addLayer(centre);
            g.addLayer(edge);
            return;
        }
        var pts = editing.points;
        for (var i = 0; i < pts.length; i++) {
            (function (index) {
                var v = L.marker(pts[index], { icon: handleIcon('gz-handle', 12), draggable: true, zIndexOffset: 2000 });
                v.on('drag', function () {
                    pts[index] = v.getLatLng();
                    z.layer.setLatLngs(pts);
                });
                v.on('dragend', function () {
                    buildHandles();
                    reportEdit();
                });
                // A right click takes a vertex away, down to a triangle.
                v.on('contextmenu', function (e) {
                    L.DomEvent.stop(e);
                    if (pts.length > 3) {
                        pts.splice(index, 1);
                        z.layer.setLatLngs(pts);
                        buildHandles();
                        reportEdit();
                    }
                });
                g.addLayer(v);
                var next = pts[(index + 1) % pts.length];
                var mid = L.latLng((pts[index].lat + next.lat) / 2, (pts[index].lng + next.lng) / 2);
                var m = L.marker(mid, { icon: handleIcon('gz-handle-mid', 10), draggable: true, zIndexOffset: 1900 });
                var inserted = false;
                m.on('drag', function () {
                    if (!inserted) {
                        pts.splice(index + 1, 0, m.getLatLng());
                        inserted = true;
                    }
                    pts[index + 1] = m.getLatLng();
                    z.layer.setLatLngs(pts);
                });
                m.on('dragend', function () {
                    buildHandles();
                    reportEdit();
                });
                g.addLayer(m);
            })(i);
        }
    }

    function stopEditing(revert) {
        if (!editing) {
            return;
        }
        var state = editing;
        editing = null;
        map.removeLayer(state.handles);
        showHint('');
        if (revert && zones[state.id]) {
            var data = L.extend({}, zones[state.id].data, { geozone: state.geometry, radius: state.radius });
            window.removeGeoZone(state.id);
            showZone(data);
        }
    }

    window.beginEditGeoZone = function (id) {
        id = toNumber(id);
        endDrawing();
        if (editing) {
            stopEditing(true);
        }
        var z = zones[id];
        if (!z) {
            return;
        }
        var geometry = zoneGeometry(z);
        editing = {
            id: id,
            geometry: JSON.parse(JSON.stringify(geometry)),
            radius: toNumber(z.data.radius),
            circle: z.layer instanceof L.Circle,
            points: [],
            handles: L.layerGroup().addTo(map)
        };
        if (!editing.circle) {
            var latlngs = z.layer.getLatLngs();
            var ring = latlngs[0] && latlngs[0].length !== undefined && latlngs[0][0] && latlngs[0][0].lat === undefined ?
                latlngs[0][0] : latlngs[0];
            ring = ring && ring.length !== undefined ? ring : latlngs;
            for (var i = 0; i < ring.length; i++) {
                editing.points.push(L.latLng(ring[i].lat, ring[i].lng));
            }
            z.layer.setLatLngs(editing.points);
        }
        window.setSelectedStyle(id);
        buildHandles();
        showHint(editing.circle ?
            'Перетащите центр или край круга' :
            'Перетащите вершины; промежуточные точки добавляют вершину; правый щелчок по вершине — удалить');
    };

    window.endEditGeoZone = function (revert) {
        stopEditing(revert === true || revert === 'true' || revert === 1);
    };

    L.DomEvent.on(document, 'keydown', function (e) {
        if (e.keyCode === 27 && drawing) {
            onDrawCancel();
        }
    });

    // ------------------------------------------------------------- ready

    // Everything the program calls is defined by now. Waiting for the
    // window's load event would also wait for the map tiles, which may take
    // long or never come without network.
    window.setTimeout(function () {
        callBridge('initComplited', []);
    }, 0);
}());
