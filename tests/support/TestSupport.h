#pragma once
// Helpers shared by the tests of every folder.
#include <QTemporaryDir>
#include <QString>

// A temporary folder that lives as long as the object; its path is valid at once.
class TestTempDir {
public:
    TestTempDir() : m_dir() { m_dir.setAutoRemove(true); }
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};
