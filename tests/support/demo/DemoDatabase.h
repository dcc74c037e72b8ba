#pragma once
// A demo database for the tests that sign on against a real server core: the schema and the demo data in a
// SQLite file of a temporary folder.
#include "ServerCore.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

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

// A server core of its own on a SQLite file with the demo data, the other options as given but for cheap
// password hashes: the tests sign on many times, and a hash's cost is read back from the hash itself.
std::unique_ptr<TServerCore> NewDemoCore(const QString& file, TServerOptions o = {});

// A copy of the shared demo database in the folder, for a test that changes rows; its path, or an empty text
// when it cannot be made.
QString CopyOfSharedDemo(const QString& folder);
