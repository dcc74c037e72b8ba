#pragma once
// The version of the server's schema, kept in SV_VERSI, and the ordered steps that bring a database made by
// an earlier version forward when the server starts.
#include <QString>
#include <functional>
#include <vector>

class IDbBackend;

// One step: what turns a database of version Version - 1 into one of Version. It runs on the server's own
// connection inside the upgrade's one transaction; where the engines differ it writes its statements through
// db.Dialect(). A step spells out the shape it makes rather than reading today's declaration, which a later
// step may have changed.
struct TSchemaStep {
    int Version;
    std::function<void(IDbBackend& db)> Apply;
};

// The steps in order; the last one's version is the version the schema of Schema.cpp has.
const std::vector<TSchemaStep>& SchemaSteps();
int CurrentSchemaVersion();

// The version of the database's schema: 1 for a schema without a version row (made before there was one).
int StoredSchemaVersion(IDbBackend& db);
// The version row, written in the caller's transaction (a new database gets it with its schema).
void WriteSchemaVersion(IDbBackend& db, int version);

// Brings a database of an earlier version forward through the later steps, in one transaction that takes the
// start-up lock and reads the version again first (so of two servers starting at once only one upgrades).
// A database of a later version than the last step's is refused, untouched; a failed step leaves the database
// as it was. Returns the version found.
int UpgradeSchema(IDbBackend& db, const std::vector<TSchemaStep>& steps = SchemaSteps());
