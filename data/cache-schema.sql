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
