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
