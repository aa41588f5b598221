-- The schema of the local cache. The build turns this file into the template
-- data/mon.db2.ref; every opening of a user's cache compares its schema with
-- the template's and replaces a cache that differs. Any change here therefore
-- rebuilds every user's cache at the next log-in.
--
-- Each part of the program adds the tables it reads and writes, with their
-- columns; the program itself never creates a cache table.

-- One row per user who has logged in with this cache; the change counters
-- belong to the geozones component.
CREATE TABLE logins (
    id_user INTEGER NOT NULL PRIMARY KEY,
    login TEXT,
    id_org INTEGER NOT NULL DEFAULT 0,
    id_group INTEGER NOT NULL DEFAULT 0,
    geozones_groups_upd INTEGER NOT NULL DEFAULT 0,
    geozones_upd INTEGER NOT NULL DEFAULT 0,
    routes_upd INTEGER NOT NULL DEFAULT 0
);

-- Objects list: the objects, their groups, live and sensor states, information
-- rows and the reference tables of the monitoring configuration, GPRS commands
-- and device icons. Written by the objects list's network manager and cache
-- writers; the change counters (id_update*) are the high-water marks that the
-- list asks the server from.
CREATE TABLE device (
    id_dev INTEGER NOT NULL PRIMARY KEY,
    id_update_base INTEGER,
    name TEXT,
    id_dev_group INTEGER NOT NULL DEFAULT 0,
    id_icon INTEGER,
    serial TEXT,
    sim1 TEXT,
    sim2 TEXT,
    id_dev_type INTEGER,
    id_profile INTEGER,
    tm_install INTEGER,
    f_repair INTEGER,
    f_downtime INTEGER,
    id_profile_parking INTEGER,
    f_block INTEGER,
    tm_gps INTEGER,
    lon REAL,
    lat REAL,
    speed REAL,
    sat INTEGER,
    curs INTEGER,
    alt INTEGER,
    odometer REAL,
    tm_move INTEGER,
    is_moving TEXT,
    tm_event INTEGER,
    tm_misc INTEGER,
    battery REAL,
    power REAL,
    gsm INTEGER,
    temp INTEGER,
    status INTEGER,
    d_inputs INTEGER,
    d_outputs INTEGER,
    a_inputs TEXT,
    a_inputs_raw TEXT,
    motometer INTEGER,
    id_update INTEGER,
    id_update_sensors INTEGER,
    id_update_info INTEGER,
    f_favorite INTEGER DEFAULT 0
);
-- The list reads the states and sensor states above its marks.
CREATE INDEX device_id_update ON device (id_update);
CREATE INDEX device_id_update_sensors ON device (id_update_sensors);
CREATE TABLE dev_groups (
    id_dev_group INTEGER NOT NULL PRIMARY KEY,
    name TEXT,
    id_update INTEGER,
    id_user INTEGER,
    tm_upd TEXT
);
CREATE TABLE sensor_events (
    id_dev INTEGER NOT NULL,
    id_sensor INTEGER,
    name TEXT,
    type INTEGER,
    f_hidden INTEGER,
    value REAL,
    id_event INTEGER,
    color INTEGER,
    message TEXT,
    order_num INTEGER
);
CREATE INDEX sensor_events_id_dev ON sensor_events (id_dev);
CREATE TABLE object_info (
    id INTEGER,
    id_dev INTEGER NOT NULL,
    id_field INTEGER,
    value TEXT
);
CREATE INDEX object_info_id_dev ON object_info (id_dev);
CREATE TABLE object_info_fields (
    id_field INTEGER NOT NULL PRIMARY KEY,
    name TEXT,
    field_type INTEGER
);
CREATE TABLE dev_types (
    id_dev_type INTEGER NOT NULL PRIMARY KEY,
    name TEXT
);
CREATE TABLE profile_parking (
    id INTEGER NOT NULL PRIMARY KEY,
    name TEXT,
    max_speed REAL,
    max_radius REAL,
    min_satellites INTEGER,
    move_interval INTEGER,
    park_interval INTEGER,
    min_distance REAL
);
CREATE TABLE tm_updates (
    id INTEGER NOT NULL PRIMARY KEY,
    tm_upd TEXT
);
CREATE TABLE gprs_commands (
    id INTEGER NOT NULL PRIMARY KEY,
    name TEXT,
    tag TEXT,
    data TEXT,
    payload_mode INTEGER
);
CREATE TABLE gprs_devtypes (
    id INTEGER NOT NULL PRIMARY KEY,
    id_gprs INTEGER,
    id_dev_type INTEGER
);
CREATE TABLE icons (
    id INTEGER NOT NULL PRIMARY KEY,
    name TEXT,
    source TEXT,
    group_name TEXT
);
-- Geozones and routes: the organisation's lists, each replaced whole when the
-- server sends a newer one (the stamps are in logins).
CREATE TABLE geozones_groups (
    id INTEGER NOT NULL PRIMARY KEY,
    name TEXT,
    id_parent INTEGER
);

CREATE TABLE geozones (
    id INTEGER NOT NULL PRIMARY KEY,
    id_user INTEGER,
    geozone TEXT,
    name TEXT,
    type INTEGER,
    radius REAL,
    min_duration INTEGER,
    links TEXT,
    notice_in INTEGER,
    notice_out INTEGER,
    z INTEGER,
    is_active INTEGER,
    is_border INTEGER,
    is_address INTEGER,
    id_group INTEGER,
    id_org INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX geozones_org ON geozones (id_org);

CREATE TABLE routes (
    id INTEGER NOT NULL PRIMARY KEY,
    id_user INTEGER,
    name TEXT,
    geozones_list TEXT,
    max_duration INTEGER,
    max_length REAL,
    control_geozone INTEGER,
    id_org INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX routes_org ON routes (id_org);

-- Notices: every notice received on the listened channels, one row per
-- server id. uid is the notice's place in the open list while it is listed;
-- f_closed marks the ones the operator closed.
CREATE TABLE notices (
    id INTEGER NOT NULL PRIMARY KEY,
    id_user INTEGER NOT NULL DEFAULT 0,
    channel TEXT,
    channel_tag INTEGER,
    tm INTEGER NOT NULL DEFAULT 0,
    type INTEGER NOT NULL DEFAULT 0,
    title TEXT,
    message TEXT,
    sender_data TEXT,
    receiver_data TEXT,
    ttl INTEGER NOT NULL DEFAULT 0,
    tm_removed INTEGER NOT NULL DEFAULT 0,
    id_update INTEGER NOT NULL DEFAULT 0,
    uid INTEGER DEFAULT NULL,
    f_closed INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX notices_channel_update ON notices (channel, id_update);

-- Logbook plug-in: the objects' logbook entries as fetched from the server.
-- The server's entry id is the key, so overlapping polls that bring the same
-- entries store each of them once. tm is ISO 8601 text in UTC, so text order
-- is time order.
CREATE TABLE dev_logbook (
    id INTEGER NOT NULL PRIMARY KEY,
    id_dev INTEGER NOT NULL,
    tm TEXT,
    id_op_type INTEGER,
    comment TEXT
);
CREATE INDEX dev_logbook_id_dev ON dev_logbook (id_dev, id);

-- Objects tab: the operator's saved object lists, rewritten as a whole on
-- every save. state is the list's clause and view state as compact JSON;
-- z is the load order (the tab's place in the bar).
CREATE TABLE dev_lists (
    id INTEGER,
    name TEXT,
    state BLOB,
    z INTEGER
);
