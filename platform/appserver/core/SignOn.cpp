#include "SignOn.h"

#include "AppServerIntf.h"
#include "SqlText.h"
#include "SysUtils.h"

std::optional<TSignOnRequest> ParseSignOnData(const Variant& data) {
    if (!data.IsArray() || data.IsBytes() || data.ArrayLength() < SignOnData::Count) return std::nullopt;
    TSignOnRequest r;
    r.User = VarToStr(data[SignOnData::User]).trimmed().toUpper();
    r.Password = VarToStr(data[SignOnData::Password]);
    try {
        r.AskedCompany = data[SignOnData::Company].AsInteger();
    } catch (const Exception&) {
        r.AskedCompany = 0;
    }
    r.Program = VarToStr(data[SignOnData::Program]).trimmed();
    r.ClientAddress = VarToStr(data[SignOnData::ClientAddress]).trimmed().left(80);
    r.Protocol = VarToStr(data[SignOnData::Protocol]).trimmed().left(20);
    return r;
}

QString ThrottleRefusal(qint64 waitMs) {
    return QStringLiteral("Demasiados intentos fallidos de inicio de sesión. Intente de nuevo en %1 "
                          "segundos.")
        .arg((waitMs + 999) / 1000);
}

int ChooseSignOnCompany(const QList<int>& held, int asked, int own) {
    if (held.contains(asked)) return asked;
    if (held.contains(own)) return own;
    return held.isEmpty() ? asked : held.first();
}

TVariantArray SignOnResultArray(const TSignOnReply& r) {
    using namespace SignOnResult;
    TVariantArray out(SignOnResult::Count);
    out[Engine] = Variant(r.Engine);
    out[Database] = Variant(r.Database);
    out[DbServer] = Variant(r.DbServer);
    out[BlockMessage] = Variant(r.Blocked ? r.BlockMessage : QString());
    out[Blocked] = Variant(r.Blocked);
    out[Unused5] = Variant(false);
    out[HasCompanies] = Variant(!r.Blocked && !r.CompanyCodes.isEmpty());
    out[CompanyCodes] = Variant(r.Blocked ? QString() : ToCommaText(r.CompanyCodes));
    out[CompanyNames] = Variant(r.Blocked ? QString() : ToCommaText(r.CompanyNames));
    out[ServerVersion] = Variant(r.ServerVersion);
    out[ServerDate] = Variant(r.ServerDate);
    out[Permissions] = Variant(r.Permissions);
    out[Unused12] = Variant(QString());
    out[ShortDateFormat] = Variant(r.ShortDateFormat);
    out[Unused14] = Variant(QString());
    out[Trace] = Variant(false);
    return out;
}
