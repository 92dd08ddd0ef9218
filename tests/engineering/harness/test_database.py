#!/usr/bin/env python3
"""The lane-detection test database as made outside the program, and an outside
reader of it. Columns carry no declared type, as in databases made by hand, so
a value keeps the type it was stored with.

  test_database.py DB create [SQL [OLD_TABLE NEW_TABLE]]   make the ten tables (one
                                                           renamed), then run SQL
  test_database.py DB exec SQL                       run statements
  test_database.py DB query SQL                      print each row, columns joined by |
"""
import sqlite3
import sys

SCHEMA = """
CREATE TABLE ImagerTag (id INTEGER PRIMARY KEY, imager);
CREATE TABLE StainTag (id INTEGER PRIMARY KEY, stain);
CREATE TABLE ImageQualityTag (id INTEGER PRIMARY KEY, quality);
CREATE TABLE CustomTag (id INTEGER PRIMARY KEY, tag);
CREATE TABLE Image (id INTEGER PRIMARY KEY, imagerTypeId, stainTypeId, qualityTypeId, path, dateUpdated, numLanes,
                    frameTopMax, frameTopMin, frameBottomMax, frameBottomMin);
CREATE TABLE ImageCustomTagJoin (imageId, customTagId);
CREATE TABLE Test (id INTEGER PRIMARY KEY, imagerTypeId, stainTypeId, qualityTypeId, name);
CREATE TABLE TestTagJoin (testId, customTagId);
CREATE TABLE TestRun (id INTEGER PRIMARY KEY, testId, timeOfRun);
CREATE TABLE ImageTestResult (testRunKey, imageKey, numLanes, topFramePos, bottomFramePos);
INSERT INTO ImagerTag (id, imager) VALUES (1, 'Unknown');
INSERT INTO StainTag (id, stain) VALUES (1, 'Unknown');
INSERT INTO ImageQualityTag (id, quality) VALUES (1, -1), (2, 0), (3, 1), (4, 2);
"""


def main():
    path, mode = sys.argv[1], sys.argv[2]
    connection = sqlite3.connect(path)
    if mode == "create":
        schema = SCHEMA
        if len(sys.argv) == 6:
            schema = schema.replace("CREATE TABLE %s " % sys.argv[4], "CREATE TABLE %s " % sys.argv[5])
            schema = schema.replace("INTO %s " % sys.argv[4], "INTO %s " % sys.argv[5])
        connection.executescript(schema)
        if len(sys.argv) > 3:
            connection.executescript(sys.argv[3])
    elif mode == "exec":
        connection.executescript(sys.argv[3])
    elif mode == "query":
        for row in connection.execute(sys.argv[3]):
            print("|".join("" if value is None else str(value) for value in row))
    connection.commit()
    connection.close()


if __name__ == "__main__":
    main()
