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
