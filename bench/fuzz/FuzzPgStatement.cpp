// Fuzz target of PostgreSQL's statement check, without a database: the first byte picks the rights (a read,
// or the insert, update or delete of NM_TESAL with reads on the program's tables), the rest is the statement.
// The check must answer, the same way twice, and what it accepts must be one statement to the parser's own
// splitter too.
#include "PgStatementCheck.h"

#include <pg_query.h>

#include <array>
#include <cstdint>
#include <cstdlib>

namespace {

std::array<TStmtRights, 4> makeRights() {
    std::array<TStmtRights, 4> r;
    for (auto& x : r)
        x.Read = {"NM_TESAL", "NM_GRUTR", "nm_tprot", "GN_EMPRE", "GN_DREPO", "GN_LOGBO"};
    r[1].Insert = {"NM_TESAL"};
    r[2].Update = {"NM_TESAL"};
    r[3].Delete = {"NM_TESAL"};
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::array<TStmtRights, 4> rights = makeRights();
    if (size < 1) return 0;
    const TStmtRights& r = rights[data[0] % rights.size()];
    const QString sql = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QString why = PgStatementRefusal(sql, r);
    if (why != PgStatementRefusal(sql, r)) std::abort();
    if (why.isEmpty()) {
        const QByteArray text = sql.toUtf8();
        PgQuerySplitResult split = pg_query_split_with_parser(text.constData());
        const bool one = !split.error && split.n_stmts == 1;
        pg_query_free_split_result(split);
        if (!one) std::abort();
    }
    return 0;
}
