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
