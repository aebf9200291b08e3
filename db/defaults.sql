-- Rows of a new controller. Change the three passwords after the first
-- login ("user setpass").

INSERT INTO Users (name, passwd, level, blockTo) VALUES
    ('operator', 'operator1', 0, 0),
    ('admin', 'admin1', 1, 0),
    ('security', 'security1', 2, 0);

INSERT INTO Slots (slot, addr, kind) VALUES
    (0, '00', 'input'), (1, '01', 'input'), (2, '02', 'input'), (3, '03', 'input'),
    (4, '04', 'gnss'), (5, '05', 'gnss'),
    (6, '06', 'generator'), (7, '07', 'generator'), (8, '08', 'generator'), (9, '09', 'generator'),
    (10, '10', 'output'), (11, '11', 'output'),
    (12, '12', 'distribution'), (13, '13', 'distribution'), (14, '14', 'distribution'),
    (15, '15', 'distribution'), (16, '16', 'distribution'), (17, '17', 'distribution'),
    (18, '18', 'management');

INSERT INTO Params (id, val) VALUES
    (0, 'SSU'),
    (1, '127.0.0.1'),
    (2, '255.0.0.0'),
    (3, 5000),
    (4, '127.0.0.1');

-- The controller's own software, in the state a successful update stores.
INSERT INTO Firmware (slot, version, state) VALUES (100, '1.26.05.172', 1);

-- Card presence events, for every card kind: 0 a card is inserted (an
-- event), 1 a configured card is missing (kept on the management block's
-- list), 10 a card announces itself (kept on the card's list).
INSERT INTO Events (id, text) VALUES
    (0, 'Card inserted'),
    (1, 'Card removed'),
    (10, 'Card announced');

-- 511: an operator logged in over TCP; the other sessions that may see it
-- get its line. Raised on the management block only.
INSERT INTO Events (id, text) VALUES (511, 'User login');
INSERT INTO EventLevels (id, type, level, mask) VALUES (511, 5, 3, 0);

-- Operator notices (NOT_ALARM): 510 a new card inventory file (management
-- block), 512 changed tags and 514 a new threshold, both built on the card
-- of the addressed slot, so for every card kind.
INSERT INTO Events (id, text) VALUES
    (510, 'Cards configuration changed'),
    (512, 'Tags changed'),
    (514, 'Threshold changed');
INSERT INTO EventLevels (id, type, level, mask) VALUES
    (510, 5, 3, 0),
    (512, 1, 3, 0), (512, 3, 3, 0), (512, 4, 3, 0), (512, 5, 3, 0), (512, 7, 3, 0), (512, 8, 3, 0),
    (514, 1, 3, 0), (514, 3, 3, 0), (514, 4, 3, 0), (514, 5, 3, 0), (514, 7, 3, 0), (514, 8, 3, 0);

-- Levels: 1 MAJOR, 3 NOT_ALARM; none masked. Kinds: 1 input, 3 output,
-- 4 generator, 5 management block, 7 GNSS, 8 distribution.
INSERT INTO EventLevels (id, type, level, mask) VALUES
    (0, 1, 3, 0), (0, 3, 3, 0), (0, 4, 3, 0), (0, 5, 3, 0), (0, 7, 3, 0), (0, 8, 3, 0),
    (1, 1, 1, 0), (1, 3, 1, 0), (1, 4, 1, 0), (1, 5, 1, 0), (1, 7, 1, 0), (1, 8, 1, 0),
    (10, 1, 3, 0), (10, 3, 3, 0), (10, 4, 3, 0), (10, 5, 3, 0), (10, 7, 3, 0), (10, 8, 3, 0);

-- The result of a software update of the controller, reported by the
-- management block (kind 5) once after the start: 516 the new software
-- runs (NOT_ALARM), 517 the update failed (MAJOR).
INSERT INTO Events (id, text) VALUES
    (516, 'Software update complete'),
    (517, 'Software update failed');
INSERT INTO EventLevels (id, type, level, mask) VALUES
    (516, 5, 3, 0),
    (517, 5, 1, 0);

-- The management block's power supply (kind 5), alarms (MAJOR) while a value
-- of its status is bad: 500/501 power input 1/2, 502/503 fuse 1/2, 504/505
-- power block 1/2.
INSERT INTO Events (id, text) VALUES
    (500, 'Power input 1 failure'),
    (501, 'Power input 2 failure'),
    (502, 'Fuse 1 failure'),
    (503, 'Fuse 2 failure'),
    (504, 'Power block 1 missing'),
    (505, 'Power block 2 missing');
INSERT INTO EventLevels (id, type, level, mask) VALUES
    (500, 5, 1, 0), (501, 5, 1, 0), (502, 5, 1, 0), (503, 5, 1, 0), (504, 5, 1, 0), (505, 5, 1, 0);

-- Input cards (kind 1): what their state replies report. 106 (an input's
-- LED steady yellow) is kept on the card's list and is MAJOR; the others are
-- one-time events (NOT_ALARM).
INSERT INTO Events (id, text) VALUES
    (105, 'Input signal present'),
    (106, 'Input signal alarm'),
    (107, 'Input SSM changed'),
    (108, 'Input type changed'),
    (113, 'Input wait-to-restore time changed'),
    (114, 'Input measurement mode changed'),
    (115, 'Input sensibility ATE changed'),
    (116, 'Input sensibility CRC changed'),
    (117, 'Input sensibility multiframe changed'),
    (118, 'Input sensibility frame sync changed'),
    (119, 'Input sensibility HDB3 changed'),
    (120, 'Input sensibility word changed'),
    (121, 'Input SSM bit changed');
INSERT INTO EventLevels (id, type, level, mask) VALUES
    (105, 1, 3, 0), (106, 1, 1, 0), (107, 1, 3, 0), (108, 1, 3, 0),
    (113, 1, 3, 0), (114, 1, 3, 0), (115, 1, 3, 0), (116, 1, 3, 0), (117, 1, 3, 0),
    (118, 1, 3, 0), (119, 1, 3, 0), (120, 1, 3, 0), (121, 1, 3, 0);

-- Generator cards (kind 4): events of their state replies (NOT_ALARM).
INSERT INTO Events (id, text) VALUES
    (411, 'Generator mode changed'),
    (413, 'Generator channel priority changed'),
    (414, 'Generator SSM processing changed');
INSERT INTO EventLevels (id, type, level, mask) VALUES
    (411, 4, 3, 0), (413, 4, 3, 0), (414, 4, 3, 0);

-- Output cards (kind 3): 207 and 213 are alarms (MAJOR), the rest events
-- (NOT_ALARM); distribution cards (kind 8) report 211 and 214 only. 513: an
-- output card switched its threshold alarms on or off, raised on the
-- management block.
INSERT INTO Events (id, text) VALUES
    (207, 'Output alarm'),
    (211, 'Output signal type'),
    (213, 'Output card status'),
    (214, 'Output enabled in holdover'),
    (215, 'SSM auto mode'),
    (216, 'SSM RAI bit'),
    (217, 'Bypass mode'),
    (218, 'Output SSM'),
    (219, 'SSM table'),
    (220, 'Bypass priority'),
    (513, 'Threshold alarms enabled');
INSERT INTO EventLevels (id, type, level, mask) VALUES
    (207, 3, 1, 0), (213, 3, 1, 0),
    (211, 3, 3, 0), (214, 3, 3, 0), (215, 3, 3, 0), (216, 3, 3, 0), (217, 3, 3, 0), (218, 3, 3, 0),
    (219, 3, 3, 0), (220, 3, 3, 0),
    (211, 8, 3, 0), (214, 8, 3, 0),
    (513, 5, 3, 0);

-- GNSS cards (kind 7): 716 a channel's LED shows yellow (an alarm, MAJOR);
-- the others are events (NOT_ALARM): 711 mode or manual channel, 715 a
-- channel's power came on, 717 measurement mode, 718 wait-to-restore time,
-- 719 SMA 1PPS mode, 720 selected satellite systems, 721-724 a port's PTP
-- clock, synchronous Ethernet, quality-level mode and link speed.
INSERT INTO Events (id, text) VALUES
    (711, 'GNSS mode changed'),
    (715, 'GNSS input power on'),
    (716, 'GNSS input warning'),
    (717, 'GNSS measurement mode changed'),
    (718, 'GNSS wait-to-restore time changed'),
    (719, 'GNSS SMA 1PPS mode changed'),
    (720, 'GNSS satellite systems changed'),
    (721, 'GNSS port PTP clock changed'),
    (722, 'GNSS port SyncE changed'),
    (723, 'GNSS port QL mode changed'),
    (724, 'GNSS port speed changed');
INSERT INTO EventLevels (id, type, level, mask) VALUES
    (711, 7, 3, 0), (715, 7, 3, 0), (716, 7, 1, 0), (717, 7, 3, 0), (718, 7, 3, 0), (719, 7, 3, 0),
    (720, 7, 3, 0), (721, 7, 3, 0), (722, 7, 3, 0), (723, 7, 3, 0), (724, 7, 3, 0);

-- A GNSS card's network configuration transfer: 714 a group read back after
-- a change (an event), 726 a group the card never answered (MINOR).
INSERT INTO Events (id, text) VALUES
    (714, 'GNSS network configuration read back'),
    (726, 'GNSS configuration transfer failed');
INSERT INTO EventLevels (id, type, level, mask) VALUES
    (714, 7, 3, 0), (726, 7, 2, 0);

-- The cards' own alarm and event frames. One-time events are NOT_ALARM (3);
-- conditions kept on the card's list are MINOR (2), MAJOR (1) or CRITICAL
-- (0); none masked. 2/3 an output or distribution card became passive or
-- active, 4 an active input or signal changed (output, generator, GNSS).
INSERT INTO Events (id, text) VALUES
    (2, 'Module passive'),
    (3, 'Module active'),
    (4, 'Active input changed'),
    (101, 'Input status disqualification'),
    (102, 'Input frequency disqualification'),
    (103, 'Input cycle sync lost'),
    (104, 'Input multicycle sync lost'),
    (109, 'Input error at the transmitting end'),
    (110, 'Input CRC error'),
    (111, 'Input HDB3 error'),
    (112, 'Input frequency capture error'),
    (200, 'Backup signal changed'),
    (201, 'AFC loop fault 1'),
    (202, 'AFC loop fault 2'),
    (203, 'Internal USS signal disqualification'),
    (204, 'Synchronization AFC loop fault 1'),
    (205, 'Synchronization AFC loop fault 2'),
    (206, 'Synchronization 500 Hz fault'),
    (212, 'No measurement messages'),
    (300, 'Measurement threshold exceeded, type 1'),
    (301, 'Measurement threshold exceeded, type 0'),
    (302, 'Measurement threshold exceeded, type 2'),
    (400, 'Generator warm-up'),
    (401, 'Generator free run'),
    (402, 'Generator tracking'),
    (403, 'Generator holdover'),
    (404, 'Generator error state'),
    (406, 'Generator failure'),
    (407, 'Generator DDS failure'),
    (408, 'Generator measurement system failure'),
    (409, 'Generator control loop failure'),
    (410, 'Generator adjustment'),
    (430, 'Combiner warm-up'),
    (431, 'Combiner free run'),
    (432, 'Combiner tracking'),
    (433, 'Combiner holdover'),
    (434, 'Combiner adjustment'),
    (435, 'Combiner error state'),
    (436, 'Combiner active input changed'),
    (437, 'Combiner GNSS slot changed'),
    (600, 'Distribution 500 Hz fault'),
    (700, 'GNSS warm-up'),
    (701, 'GNSS free run'),
    (702, 'GNSS tracking'),
    (703, 'GNSS holdover'),
    (704, 'GNSS adjustment'),
    (705, 'GNSS error state'),
    (710, 'GNSS input signal disqualification'),
    (712, 'GNSS receiver configuration error'),
    (713, 'GNSS reference signal changed'),
    (725, 'GNSS noise threshold exceeded');
INSERT INTO EventLevels (id, type, level, mask) VALUES
    (2, 3, 3, 0), (2, 8, 3, 0), (3, 3, 3, 0), (3, 8, 3, 0), (4, 3, 3, 0), (4, 4, 3, 0), (4, 7, 3, 0),
    (101, 1, 2, 0), (102, 1, 2, 0), (103, 1, 2, 0), (104, 1, 2, 0),
    (109, 1, 2, 0), (110, 1, 2, 0), (111, 1, 2, 0), (112, 1, 2, 0),
    (200, 3, 3, 0), (201, 3, 1, 0), (202, 3, 1, 0), (203, 3, 2, 0), (204, 3, 1, 0), (205, 3, 1, 0),
    (206, 3, 1, 0), (212, 3, 3, 0), (300, 3, 2, 0), (301, 3, 2, 0), (302, 3, 2, 0),
    (400, 4, 2, 0), (401, 4, 1, 0), (402, 4, 3, 0), (403, 4, 1, 0), (404, 4, 0, 0),
    (406, 4, 0, 0), (407, 4, 0, 0), (408, 4, 0, 0), (409, 4, 0, 0), (410, 4, 2, 0),
    (430, 4, 2, 0), (431, 4, 1, 0), (432, 4, 3, 0), (433, 4, 1, 0), (434, 4, 2, 0), (435, 4, 0, 0),
    (436, 4, 3, 0), (437, 4, 3, 0),
    (600, 8, 1, 0),
    (700, 7, 2, 0), (701, 7, 1, 0), (702, 7, 3, 0), (703, 7, 1, 0), (704, 7, 2, 0), (705, 7, 0, 0),
    (710, 7, 2, 0), (712, 7, 3, 0), (713, 7, 3, 0), (725, 7, 2, 0);
