#include "Graphics.h"

#include <QApplication>
#include <QDir>
#include <QHash>
#include <QMutex>
#include <QStringList>
#include <QStyle>

#include "SysUtils.h"

namespace {

QStringList& folders() {
    static QStringList f{QStringLiteral(":/glyphs")};
    return f;
}

QMutex& foldersLock() {
    static QMutex m;
    return m;
}

// Per folder, the files under each case-folded base name, in the folder's listing order: a screen looks up
// dozens of pictures, and listing the folder for each was most of the cost. A name not in the index, or whose
// files no longer load (a plug-in's resources come and go with it), lists the folder again.
using TFolderIndex = QHash<QString, QStringList>;

QHash<QString, TFolderIndex>& indexes() {
    static QHash<QString, TFolderIndex> i;
    return i;
}

TFolderIndex listFolder(const QString& folder) {
    TFolderIndex index;
    const QDir dir(folder);
    for (const QString& entry : dir.entryList(QDir::Files))
        index[entry.section(QLatin1Char('.'), 0, 0).toCaseFolded()].append(dir.filePath(entry));
    return index;
}

QStringList filesNamed(const QString& folder, const QString& key, bool again) {
    QMutexLocker g(&foldersLock());
    auto it = indexes().find(folder);
    if (again || it == indexes().end()) it = indexes().insert(folder, listFolder(folder));
    return it->value(key);
}

} // namespace

void AddResourceFolder(const QString& folder) {
    QMutexLocker g(&foldersLock());
    if (!folders().contains(folder)) folders().append(folder);
}

QPixmap FindResourceBitmap(const QString& name) {
    if (name.trimmed().isEmpty()) return {};
    QStringList search;
    {
        QMutexLocker g(&foldersLock());
        search = folders();
    }
    const QString key = name.toCaseFolded();
    for (const QString& folder : search)
        for (const bool again : {false, true}) {
            for (const QString& file : filesNamed(folder, key, again)) {
                QPixmap p(file);
                if (!p.isNull()) return p;
            }
        }
    return {};
}

QPixmap LoadResourceBitmap(const QString& name) {
    QPixmap p = FindResourceBitmap(name);
    if (p.isNull()) throw EResNotFound(QStringLiteral("No se encontró el recurso %1").arg(name));
    return p;
}

// ---- colours as text --------------------------------------------------------------------------------------

namespace {

struct TColorName {
    TColor Value;
    const char* Name;
};

constexpr TColor sysColor(int index) {
    return TColor(0x80000000u | unsigned(index));
}

// The component library's names, in its order: where two names share a value (clGray and clDkGray, for
// one) the first is the one written.
const TColorName kColorNames[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {TColor(0xC0DCC0), "clMoneyGreen"},
    {TColor(0xF0CAA6), "clSkyBlue"},
    {TColor(0xF0FBFF), "clCream"},
    {TColor(0xA4A0A0), "clMedGray"},
    {sysColor(26), "clHotLight"},
    {sysColor(27), "clGradientActiveCaption"},
    {sysColor(28), "clGradientInactiveCaption"},
    {sysColor(29), "clMenuHighlight"},
    {sysColor(30), "clMenuBar"},
    {sysColor(10), "clActiveBorder"},
    {sysColor(2), "clActiveCaption"},
    {sysColor(12), "clAppWorkSpace"},
    {sysColor(1), "clBackground"},
    {sysColor(15), "clBtnFace"},
    {sysColor(20), "clBtnHighlight"},
    {sysColor(16), "clBtnShadow"},
    {sysColor(18), "clBtnText"},
    {sysColor(9), "clCaptionText"},
    {clDefault, "clDefault"},
    {sysColor(17), "clGrayText"},
    {sysColor(13), "clHighlight"},
    {sysColor(14), "clHighlightText"},
    {sysColor(11), "clInactiveBorder"},
    {sysColor(3), "clInactiveCaption"},
    {sysColor(19), "clInactiveCaptionText"},
    {sysColor(24), "clInfoBk"},
    {sysColor(23), "clInfoText"},
    {sysColor(4), "clMenu"},
    {sysColor(7), "clMenuText"},
    {clNone, "clNone"},
    {sysColor(0), "clScrollBar"},
    {sysColor(21), "cl3DDkShadow"},
    {sysColor(22), "cl3DLight"},
    {sysColor(5), "clWindow"},
    {sysColor(6), "clWindowFrame"},
    {sysColor(8), "clWindowText"},
    {clGray, "clDkGray"},
    {clSilver, "clLtGray"},
};

} // namespace

QString ColorToString(TColor color) {
    for (const TColorName& n : kColorNames)
        if (n.Value == color) return QString::fromLatin1(n.Name);
    return QStringLiteral("$%1").arg(quint32(color), 8, 16, QLatin1Char('0')).toUpper();
}

bool TryStringToColor(const QString& text, TColor& color) {
    const QString t = text.trimmed();
    for (const TColorName& n : kColorNames)
        if (t.compare(QLatin1String(n.Name), Qt::CaseInsensitive) == 0) {
            color = n.Value;
            return true;
        }
    int value = 0;
    if (!TryStrToInt(t, value)) return false;
    color = TColor(value);
    return true;
}

TColor StringToColor(const QString& text) {
    TColor c = clBlack;
    if (!TryStringToColor(text, c)) return TColor(StrToInt(text));
    return c;
}

QPixmap StockGlyph(TStockGlyph glyph, int size) {
    static const QStyle::StandardPixmap roles[] = {
        QStyle::SP_DialogYesButton, QStyle::SP_DialogNoButton, QStyle::SP_MessageBoxQuestion,
        QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxWarning};
    QStyle* style = QApplication::style();
    if (!style) return {};
    return style->standardIcon(roles[glyph]).pixmap(size, size);
}
