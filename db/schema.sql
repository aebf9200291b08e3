-- Schema of the controller's database "ssu.db". The store reads, inserts,
-- updates and deletes rows; it creates no table except "TagsChans" and
-- "TagsOutput" when they are missing. Column order is what the workers rely
-- on: rows cross between them as lists of values in this order.

-- Operator accounts. No key on "name": the store inserts with INSERT OR
-- IGNORE, and re-adding an account must not be dropped; the readers apply
-- the rows in order, so the latest row of a name wins.
CREATE TABLE Users (
    name    TEXT,
    passwd  TEXT,
    level   INTEGER,   -- 0 User, 1 Administrator, 2 Security
    blockTo INTEGER    -- seconds since the epoch; 0 not blocked
);

-- Valid slot addresses of the shelf; the sessions read the first column.
CREATE TABLE Slots (
    slot  INTEGER PRIMARY KEY,
    addr  TEXT,        -- the slot as operators address it
    kind  TEXT         -- the card kind of the slot plan
);

-- Network parameters: 0 device name, 1 address, 2 netmask, 3 TCP port,
-- 4 gateway. "val" has no type affinity, so the port stays an integer and
-- the other values stay texts.
CREATE TABLE Params (
    id  INTEGER PRIMARY KEY,
    val
);

-- Event texts by code.
CREATE TABLE Events (
    id   INTEGER NOT NULL UNIQUE,
    text TEXT
);

-- Level and mask of each event code per card kind.
CREATE TABLE EventLevels (
    id    INTEGER NOT NULL,
    type  INTEGER NOT NULL,   -- card kind
    level INTEGER,            -- 0 CRITICAL, 1 MAJOR, 2 MINOR, 3 NOT_ALARM
    mask  INTEGER,            -- 1 masked
    UNIQUE (id, type)
);

-- Tag texts; a later row for an idx replaces an earlier one.
CREATE TABLE TagsChans (idx INT, tag TEXT);
CREATE TABLE TagsOutput (idx INT, tag TEXT);
CREATE TABLE TagsDistrib_1 (idx INT, tag TEXT);
CREATE TABLE TagsDistrib_2 (idx INT, tag TEXT);
CREATE TABLE TagsDistrib_3 (idx INT, tag TEXT);

-- Software version and update state per slot; slot 100 is the controller.
CREATE TABLE Firmware (
    slot    INTEGER PRIMARY KEY,
    version TEXT,
    state   INTEGER
);

-- The three logs have no key: every row sent is kept.
CREATE TABLE EventLog (
    sec_beg INTEGER,   -- start, seconds since the epoch
    sec_end INTEGER,   -- time of the row's event; -1 while an alarm runs
    slot    INTEGER,
    type    INTEGER,   -- card kind
    code    INTEGER,   -- event code
    chan    INTEGER,   -- channel, -1 none
    text    TEXT
);
CREATE INDEX EventLog_sec_beg ON EventLog (sec_beg);
CREATE INDEX EventLog_sec_end ON EventLog (sec_end);

-- Values keep the type they arrive with (integers, doubles, NULL for NaN).
CREATE TABLE MeasLog (
    channel  INTEGER,
    type     INTEGER,  -- 0 TDEV, 1 MTIE, 2 df/F
    sectime  INTEGER,
    tau1,
    tau10,
    tau100,
    tau1000,
    tau10000,
    outSlot  INTEGER,
    genSlot  INTEGER
);
CREATE INDEX MeasLog_sectime ON MeasLog (sectime);

CREATE TABLE UserLog (
    sectime INTEGER,
    slot    INTEGER,   -- the addressed slot
    user    TEXT,
    kind    INTEGER,   -- always 1
    address TEXT,      -- the session's peer address
    command TEXT
);
CREATE INDEX UserLog_sectime ON UserLog (sectime);
