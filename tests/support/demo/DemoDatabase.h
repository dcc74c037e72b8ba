#pragma once
// A demo database for the tests that sign on against a real server core: the schema and the demo data in a
// SQLite file of a temporary folder.
#include <QString>
#include <QTemporaryDir>

class TDemoDatabase {
public:
    TDemoDatabase();
    QString Path() const { return m_path; }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

// The shared demo database of a test program: made once, as hashing the demo users' passwords takes a while.
TDemoDatabase& SharedDemo();

// A copy of the shared demo database in the folder, for a test that changes rows; its path, or an empty text
// when it cannot be made.
QString CopyOfSharedDemo(const QString& folder);
