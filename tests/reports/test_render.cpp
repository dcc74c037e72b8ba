// How prepared texts are drawn: justified text spreads the lines that have spaces to widen and leaves a line
// of a single word as it is, the same on the screen, in an image and in a PDF (all draw through one routine).
#include "ReportFixtures.h"
#include "frxPrepared.h"

#include "frxPreview.h"

#include <QApplication>
#include <QImage>
#include <QTimer>

namespace {

// The text of one memo drawn with the given alignment, as an image of its page.
QImage Dibujo(const QString& texto, double ancho, TfrxHAlign alineacion) {
    TfrxReport report;
    auto* page = new TfrxReportPage(&report);
    page->SetName(QStringLiteral("Page1"));
    auto* title = AddBand<TfrxReportTitle>(page, QStringLiteral("ReportTitle1"), 0, 80);
    TfrxMemoView* m = AddMemo(title, QStringLiteral("Memo1"), texto, 0, 0, ancho, 80);
    m->Font.Name = QStringLiteral("Arial");
    m->Font.Size = 8;
    m->HAlign = alineacion;
    EXPECT_TRUE(report.PrepareReport()) << report.Errors.join("; ").toStdString();
    return report.PreparedPages()->RenderToImage(0, 96).copy(0, 0, qRound(ancho) + 4, 84);
}

TEST(ReportRender, JustifiedTextSpreadsOnlyLinesWithSpaces) {
    struct Caso {
        const char* texto;
        double ancho;
        bool espaciado; // the justified drawing differs from the left-aligned one
    } casos[] = {
        // One word per line: nothing to spread, the letters stay together.
        {"Industrias Mirelo", 60, false},
        {"Industrias\nMirelo", 200, false},
        {"Supercalifragilístico", 40, false},
        // A single line is the paragraph's last: never spread.
        {"Industrias Mirelo S.A.", 400, false},
        // Lines with several words are spread to the width.
        {"Uno dos tres cuatro cinco seis siete ocho nueve diez", 90, true},
    };
    for (const Caso& c : casos) {
        const QString texto = QString::fromUtf8(c.texto);
        const QImage justificado = Dibujo(texto, c.ancho, haBlock);
        const QImage izquierda = Dibujo(texto, c.ancho, haLeft);
        EXPECT_EQ(justificado != izquierda, c.espaciado) << c.texto;
    }
}

TEST(ReportRender, TheBusyCursorShowsWhileTheReportIsPreparedForThePreview) {
    ListReport r;
    QList<int> durante;
    const auto leer = r.data.OnGetValue;
    r.data.OnGetValue = [&](const QString& name, Variant& v) {
        const QCursor* c = QApplication::overrideCursor();
        durante << (c ? int(c->shape()) : -1);
        leer(name, v);
    };
    bool vista = false;
    const QCursor* enLaVista = nullptr;
    r.report.OnPreview = [&](TObject*) {
        vista = true;
        enLaVista = QApplication::overrideCursor();
        QTimer::singleShot(0, r.report.PreviewForm(), &QDialog::reject);
    };
    r.report.ShowReport();
    ASSERT_TRUE(vista);
    ASSERT_FALSE(durante.isEmpty());
    for (int forma : durante)
        EXPECT_EQ(forma, int(Qt::WaitCursor));
    EXPECT_EQ(enLaVista, nullptr) << "the preview is worked with the normal cursor";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
