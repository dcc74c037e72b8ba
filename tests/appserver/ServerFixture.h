#pragma once
// A server core on a temporary database of either engine, filled with the demo data, and call helpers.
#include "DbBackend.h"
#include "DemoData.h"
#include "ServerCore.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

enum class Engine { Sqlite, Pg };
std::string EngineParamName(const testing::TestParamInfo<Engine>& info);

class EngineTest : public testing::TestWithParam<Engine> {
protected:
    void SetUp() override;
    // Tweak options before SetUp creates the core (call from a derived SetUp first).
    TServerOptions Opts;
    std::unique_ptr<TServerCore> Core;
    qint64 FakeNow = 1000000;

    // A session signed on as user, or a test failure.
    std::unique_ptr<TServerSession> SignOn(const QString& user, const QString& password, int company = 1,
                                           const QString& program = QStringLiteral("MNmTesal"));
    // The user PARCIAL (password "Parcial.2025"): every right on MNmTesal, but only companies 1 and 3.
    void AddPartialUser();
    // ProgramLogin with the eight-element array; args receive the outputs.
    int Login(TServerSession& s, const QString& user, const QString& password, int company,
              TVariantArray& args, const QString& program = QStringLiteral("MNmTesal"));

private:
    QTemporaryDir m_dir;
};

TDataPacket Open(IAppServer& s, const QString& provider, const QString& command,
                 const TPacketParams& params = {});
std::vector<TReconcileErrorInfo> Apply(IAppServer& s, const QString& provider, const QString& command,
                                       const TDelta& delta, int maxErrors);
int Execute(IAppServer& s, const QString& provider, const QString& command, const TPacketParams& params = {});
// EjecutarSQL; returns the result and fills error.
int EjecutarSQL(IAppServer& s, const TVariantArray& statementAndValues, QString& error,
                Variant* output = nullptr);
TPacketParam Param(const QString& name, const Variant& value, TFieldType type = ftUnknown);
int FieldIndex(const TDataPacket& p, const QString& name); // case-insensitive; -1 when absent
// A delta over the given packet's fields: the packet row as old values, changes by field name.
TDeltaRecord ModifyOf(const TDataPacket& p, size_t row,
                      const std::vector<std::pair<QString, Variant>>& changes);
TDeltaRecord DeleteOf(const TDataPacket& p, size_t row);
TDeltaRecord InsertOf(const TDataPacket& p, const std::vector<std::pair<QString, Variant>>& values);
TDelta DeltaOf(const TDataPacket& p, std::vector<TDeltaRecord> records);

#define INSTANTIATE_ENGINES(Suite)                                                                           \
    INSTANTIATE_TEST_SUITE_P(appserver, Suite, testing::Values(Engine::Sqlite, Engine::Pg), EngineParamName)
