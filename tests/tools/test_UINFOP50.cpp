// The progress window driven as a loop drives it: the gauge's colour after every item, the item label, the
// error count and the messages, for runs of several sizes, with errors and with a stop.
#include "UINFOP50.h"
#include "UiTestSupport.h"

#include <QApplication>
#include <QTimer>
#include <vector>

namespace {

class ProgressWindow : public UiTest {};

struct Corrida {
    int items;
    int stopBefore;         // the user presses "Detener Proceso" while this item is being worked (0: never)
    std::vector<int> fails; // items that report an error
    // Red and green of the bar after each finished item.
    std::vector<std::pair<int, int>> colours;
    double step;
    const char* lastLabel; // the item label at the end
    const char* message;   // the process message at the end
    int errors;
};

const Corrida kRuns[] = {
    {10,
     0,
     {3, 7},
     {{51, 255},
      {102, 255},
      {153, 255},
      {204, 255},
      {255, 255},
      {255, 204},
      {255, 153},
      {255, 102},
      {255, 51},
      {255, 0}},
     51,
     "10 de 10",
     "PROCESO TERMINADO",
     2},
    // Exactly two thirds done is past half; the bar stays red 170, green 0 until the end.
    {3, 0, {}, {{170, 255}, {170, 85}, {170, 0}}, 170, "3 de 3", "PROCESO TERMINADO", 0},
    // The single item is more than half: green drops to 0 while red stays 0, black until the end.
    {1, 0, {1}, {{0, 0}}, 510, "1 de 1", "PROCESO TERMINADO", 1},
    // No items: item 0 of 0, a sane step, nothing raised.
    {0, 0, {}, {}, 0, "0 de 0", "PROCESO TERMINADO", 0},
    // A stop during item 4 of 10: that item ends, the loop stops before the 5th, the stop message stays.
    {10,
     4,
     {2},
     {{51, 255}, {102, 255}, {153, 255}, {204, 255}},
     51,
     "4 de 10",
     "DETENIENDO EL PROCESO...",
     1},
};

TEST_F(ProgressWindow, FiguresOfRunsOfTenThreeOneAndNoItems) {
    for (const Corrida& run : kRuns) {
        SCOPED_TRACE(testing::Message() << run.items << " items, stop before " << run.stopBefore);
        auto* w = CreateComponent<TFrmInfoP50>(Application);
        EXPECT_EQ(w->LUltimoTiempo->Caption(), QStringLiteral("LUltimoTiempo")); // placeholders until set
        w->Inicializar(run.items, true);
        EXPECT_TRUE(w->Showing());
        EXPECT_TRUE(w->BDetenerProceso->Enabled());
        EXPECT_FALSE(w->BSalir->Enabled());
        EXPECT_EQ(w->LItemActual->Caption(), QStringLiteral("0 de %1").arg(run.items));
        EXPECT_EQ(w->LUltimoTiempo->Caption(), QStringLiteral("00m:00s:00ms"));
        EXPECT_EQ(w->LTiempoTranscurrido->Caption(), QStringLiteral("0h:00m:00s"));
        EXPECT_DOUBLE_EQ(w->PasosDeColor(), run.step);
        EXPECT_EQ(w->GBarraDeAvance->ForeColor(), RGB(0, 255, 0));

        std::vector<std::pair<int, int>> colours;
        for (int i = 1; i <= run.items && w->ContinuarProceso(); ++i) {
            w->NombreItemActual(QStringLiteral("Generando Registros..."));
            w->MensajeDelProceso(QStringLiteral("Combinación con Word"));
            EXPECT_EQ(w->LMensajeDelProceso->Caption(), QStringLiteral("Combinación con Word"));
            if (std::find(run.fails.begin(), run.fails.end(), i) != run.fails.end())
                w->UltimoError(QStringLiteral("registro %1 sin datos").arg(i));
            if (i == run.stopBefore) w->BDetenerProceso->Click();
            w->ItemActualTerminado();
            const TColor c = w->GBarraDeAvance->ForeColor();
            colours.emplace_back(c & 0xFF, (c >> 8) & 0xFF);
            EXPECT_EQ((c >> 16) & 0xFF, 0);
            EXPECT_EQ(w->GBarraDeAvance->Progress(), i);
        }
        EXPECT_EQ(colours, run.colours);
        w->Finalizar();
        EXPECT_EQ(w->LItemActual->Caption(), QString::fromUtf8(run.lastLabel));
        EXPECT_EQ(w->LMensajeDelProceso->Caption(), QString::fromUtf8(run.message));
        EXPECT_EQ(w->NumeroDeErroresProducidos(), run.errors);
        EXPECT_EQ(w->LNumeroDeErroresProducidos->Caption(), QString::number(run.errors));
        if (!run.fails.empty())
            EXPECT_EQ(w->LUltimoError->Caption(),
                      QStringLiteral("Generando Registros...: registro %1 sin datos").arg(run.fails.back()));
        EXPECT_TRUE(w->BSalir->Enabled());
        EXPECT_FALSE(w->BDetenerProceso->Enabled());
        EXPECT_EQ(w->GBarraDeAvance->ForeColor(), TColor(0xFF0000));
        w->BSalir->Click();
        EXPECT_FALSE(w->Showing());
        w->Free();
    }
}

TEST_F(ProgressWindow, TimesErrorsAndEmployeeNames) {
    auto* w = CreateComponent<TFrmInfoP50>(Application);
    TDateTime now(EncodeDate(2026, 3, 1) + EncodeTime(8, 0, 0, 0));
    w->Reloj = [&now] { return now; };
    w->Inicializar(2, true);
    w->EmpleadoActual(1234.6L, QStringLiteral("NOMBRE"));
    EXPECT_EQ(w->LNombreItemActual->Caption(), QStringLiteral("1235   NOMBRE"));
    EXPECT_EQ(w->LItemActual->Caption(), QStringLiteral("1 de 2"));
    // An item of 1 h 2 min 3.5 s: the hours are dropped and nothing is padded.
    now = TDateTime(now + EncodeTime(1, 2, 3, 500));
    w->ItemActualTerminado();
    EXPECT_EQ(w->LUltimoTiempo->Caption(), QStringLiteral("2m:3s:500ms"));
    EXPECT_EQ(w->LTiempoTranscurrido->Caption(), QStringLiteral("1h:02m:03s"));
    w->EmpleadoActual(7, QStringLiteral("OTRO"), 2);
    now = TDateTime(now + EncodeTime(0, 0, 9, 0));
    w->EmpleadoActualTerminado(2);
    EXPECT_EQ(w->GBarraDeAvance->Progress(), 2);
    EXPECT_EQ(w->LUltimoTiempo->Caption(), QStringLiteral("0m:9s:0ms"));
    EXPECT_EQ(w->LTiempoTranscurrido->Caption(), QStringLiteral("1h:02m:12s"));

    w->UltimoError(QStringLiteral("falla"));
    EXPECT_EQ(w->LUltimoError->Caption(), QStringLiteral("7   OTRO: falla"));
    w->UltimoError(QString());
    EXPECT_TRUE(w->LUltimoError->Caption().isEmpty());
    EXPECT_EQ(w->NumeroDeErroresProducidos(), 1);

    // A later run without reset keeps the errors, the buttons and the run's start.
    w->BDetenerProceso->Click();
    w->Inicializar(5, false);
    EXPECT_EQ(w->NumeroDeErroresProducidos(), 1);
    EXPECT_FALSE(w->ContinuarProceso());
    EXPECT_EQ(w->LItemActual->Caption(), QStringLiteral("0 de 5"));
    EXPECT_EQ(w->LMensajeDelProceso->Caption(), QStringLiteral("DETENIENDO EL PROCESO..."));
    w->Free();
}

TEST_F(ProgressWindow, DetailsHideAndShowBackToTheSameHeights) {
    auto* w = CreateComponent<TFrmInfoP50>(Application);
    w->Inicializar(3, true);
    const int form = w->ClientHeight(), group = w->GBTiempos->Height();
    // The form's 181 pixels, and what the statistics box's title needs on top of them.
    const int titulo = std::max(0, w->GBTiempos->contentsMargins().top() + 26 + 17 +
                                       w->GBTiempos->contentsMargins().bottom() - 60);
    EXPECT_EQ(form, 181 + titulo);
    w->SBVerDetalles->Click();
    EXPECT_FALSE(w->PSuperior->Visible());
    EXPECT_FALSE(w->PSuperior1->Visible());
    EXPECT_TRUE(w->GBarraDeAvance->Visible());
    EXPECT_EQ(w->ClientHeight(), form - 89 - 26);
    EXPECT_EQ(w->GBTiempos->Height(), group - 26);
    w->SBVerDetalles->Click();
    EXPECT_EQ(w->ClientHeight(), form);
    EXPECT_EQ(w->GBTiempos->Height(), group);
    for (int i = 0; i < 2; ++i)
        w->SBVerDetalles->Click();
    EXPECT_EQ(w->ClientHeight(), form);
    EXPECT_EQ(w->GBTiempos->Height(), group);
    w->Free();
}

// The loop and the window share the thread: a click queued while the loop runs reaches the stop button at
// the next item's message pumping.
TEST_F(ProgressWindow, StopPressedWhileTheLoopRunsEndsItBeforeTheNextItem) {
    auto* w = CreateComponent<TFrmInfoP50>(Application);
    w->Inicializar(100, true);
    int done = 0;
    for (int i = 0; i < 100 && w->ContinuarProceso(); ++i) {
        w->NombreItemActual(QStringLiteral("Generando Registros..."));
        if (i == 9) QTimer::singleShot(0, w, [w] { w->BDetenerProceso->Click(); });
        w->ItemActualTerminado();
        ++done;
    }
    EXPECT_EQ(done, 11);
    w->Finalizar();
    w->Free();
}

} // namespace
namespace {

TEST_F(ProgressWindow, TheStatisticsBoxShowsItsTitleAboveWhatItHolds) {
    auto* w = CreateComponent<TFrmInfoP50>(Application);
    w->Inicializar(10, true);
    QApplication::processEvents();
    TGroupBox* g = w->GBTiempos;
    EXPECT_EQ(g->Caption(), QStringLiteral(" Estadísticas "));
    const QRect dentro = g->contentsRect();
    EXPECT_GT(dentro.top(), 0) << "room for the title";
    // The times and the bar lie under the title and inside the frame, not over them.
    for (QWidget* hijo : {static_cast<QWidget*>(w->PSuperior1), static_cast<QWidget*>(w->PInferior1)}) {
        EXPECT_GE(hijo->geometry().top(), dentro.top()) << hijo->objectName().toStdString();
        EXPECT_LE(hijo->geometry().bottom(), dentro.bottom()) << hijo->objectName().toStdString();
    }
    w->Free();
}

} // namespace
