// The charts library as the screen calls it: the demo's charts drawn over the screen's rows, a chart made,
// opened, edited and deleted through GN_DGRAF, and the definitions it refuses.
#include "PluginExports.h"
#include "PluginTestSupport.h"

#include "Buttons.h"
#include "CamposAuditoria.h"
#include "StdCtrls.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QHorizontalBarSeries>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPieSeries>
#include <QPieSlice>
#include <QValueAxis>

namespace {

class Grafica : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        generar = Export<TFGenerarGrafica>("MOprGrafica.dll", "FGenerarGrafica");
        editar = Export<TFEditarGraficaDinamica>("MOprGrafica.dll", "FEditarGraficaDinamica");
        eliminar = Export<TFEliminarGraficaDinamica>("MOprGrafica.dll", "FEliminarGraficaDinamica");
        abrir = Export<TFAbrirGraficaDinamica>("MOprGrafica.dll", "FAbrirGraficaDinamica");
    }

    // Opens the chart and gives its window's chart; fails the test when no window opened.
    QChart* Abrir(int numero) {
        EXPECT_EQ(abrir(0, &conexion, numero, programa, &datos), 1);
        const QList<QWidget*> ventanas = Ventanas(QStringLiteral("FrmGrafica"));
        EXPECT_EQ(ventanas.size(), 1);
        if (ventanas.isEmpty()) return nullptr;
        vista = ventanas.last()->findChild<QChartView*>(QStringLiteral("VistaGrafica"));
        return vista ? vista->chart() : nullptr;
    }
    void CerrarVentanas() {
        for (QWidget* w : Ventanas(QStringLiteral("FrmGrafica")))
            w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static QList<double> Barras(QChart* c) {
        QList<double> out;
        auto* s = qobject_cast<QAbstractBarSeries*>(c->series().value(0));
        if (!s) return out;
        for (int i = 0; i < s->barSets()[0]->count(); ++i)
            out << s->barSets()[0]->at(i);
        return out;
    }
    static QStringList Categorias(QChart* c) {
        for (QAbstractAxis* a : c->axes())
            if (auto* cat = qobject_cast<QBarCategoryAxis*>(a)) return cat->categories();
        return {};
    }
    static void Elegir(TComboBox* combo, const QString& texto) {
        for (int i = 0; i < combo->Items().Count(); ++i)
            if (combo->Items()[i].contains(texto)) {
                combo->SetItemIndex(i);
                return;
            }
        ADD_FAILURE() << "no item " << texto.toStdString();
    }
    template <class T> static T* Hijo(QWidget* w, const char* nombre) {
        T* c = w->findChild<T*>(QString::fromLatin1(nombre));
        EXPECT_NE(c, nullptr) << nombre;
        return c;
    }

    TBstr programa{QStringLiteral("MNmTesal")};
    TBstr usuario{QStringLiteral("ADMIN")};
    QChartView* vista = nullptr;
    TFGenerarGrafica generar = nullptr;
    TFEditarGraficaDinamica editar = nullptr;
    TFEliminarGraficaDinamica eliminar = nullptr;
    TFAbrirGraficaDinamica abrir = nullptr;
};

TEST_F(Grafica, TheDemoChartsDrawTheScreensRows) {
    // Chart 3: the hourly service value of each work group, a bar per group in the groups' order.
    QChart* altas = Abrir(3);
    ASSERT_NE(altas, nullptr);
    EXPECT_EQ(altas->title(), "Valor del servicio por hora, por grupo de trabajo");
    EXPECT_EQ(Categorias(altas), QStringList({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}));
    QList<double> esperado;
    for (int g = 1; g <= 11; ++g)
        esperado << 5200.0 + g * 350.5;
    EXPECT_EQ(Barras(altas), esperado);

    // Rendered, the chart is more than its background.
    vista->resize(640, 420);
    const QImage imagen = vista->grab().toImage();
    ASSERT_FALSE(imagen.isNull());
    QSet<QRgb> colores;
    for (int y = 0; y < imagen.height(); y += 4)
        for (int x = 0; x < imagen.width(); x += 4)
            colores << imagen.pixel(x, y);
    EXPECT_GT(colores.size(), 3);
    CerrarVentanas();

    // Chart 10: how many groups use each base-salary prototype, as slices.
    QChart* bajas = Abrir(10);
    ASSERT_NE(bajas, nullptr);
    auto* torta = qobject_cast<QPieSeries*>(bajas->series().value(0));
    ASSERT_NE(torta, nullptr);
    QStringList porciones;
    for (QPieSlice* s : torta->slices())
        porciones << s->label();
    EXPECT_EQ(porciones, QStringList({"10: 3", "11: 4", "12: 4"}));
}

TEST_F(Grafica, AChartIsMadeOpenedEditedAndDeletedThroughTheTable) {
    // Made over the screen's columns and stored under the next number.
    WhenModal([&](TForm* f) {
        EXPECT_EQ(f->objectName(), "FrmDefGrafica");
        Hijo<TEdit>(f, "EdtNombre")->SetText("Horas por grupo");
        Hijo<TEdit>(f, "EdtTitulo")->SetText("Horas mes");
        Elegir(Hijo<TComboBox>(f, "CmbTipo"), "Líneas");
        Elegir(Hijo<TComboBox>(f, "CmbCategoria"), "COD_GRUT");
        Elegir(Hijo<TComboBox>(f, "CmbValor"), "NUM_HOME");
        Elegir(Hijo<TComboBox>(f, "CmbAgregado"), "Promedio");
        Hijo<TBitBtn>(f, "BtnGuardar")->Click();
    });
    EXPECT_EQ(generar(0, &conexion, &datos, programa, usuario), 1);
    const QStringList filas = Filas("SELECT RMT_DGRA, NOM_DGRA, ACT_USUA, ACT_ESTA FROM GN_DGRAF WHERE "
                                    "FOR_DGRA = 'MNmTesal' ORDER BY RMT_DGRA");
    EXPECT_EQ(filas,
              QStringList({"3\tAltas\tADMIN\tA", "10\tBajas\tADMIN\tA", "11\tHoras por grupo\tADMIN\tA"}));
    const QStringList definicion = Filas("SELECT DEF_DGRA FROM GN_DGRAF WHERE RMT_DGRA = 11");
    ASSERT_EQ(definicion.size(), 1);
    const QJsonObject doc = QJsonDocument::fromJson(definicion[0].toUtf8()).object();
    EXPECT_EQ(doc.value("MireloGrafica").toInt(), 1);
    EXPECT_EQ(doc.value("Tipo").toString(), "LINEAS");
    EXPECT_EQ(doc.value("Categoria").toString(), "COD_GRUT");
    EXPECT_EQ(doc.value("Valor").toString(), "NUM_HOME");
    EXPECT_EQ(doc.value("Agregado").toString(), "PROMEDIO");

    // Opened: one point per group, group 6 with its 120 hours.
    QChart* c = Abrir(11);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->title(), "Horas mes");
    auto* linea = qobject_cast<QLineSeries*>(c->series().value(0));
    ASSERT_NE(linea, nullptr);
    ASSERT_EQ(linea->count(), 11);
    EXPECT_EQ(linea->at(5).y(), 120.0);
    EXPECT_EQ(linea->at(0).y(), 240.0);
    CerrarVentanas();

    // Edited from the list: renamed and drawn as bars of the sum.
    WhenModal([&](TForm* lista) {
        EXPECT_EQ(lista->objectName(), "FrmListaGraficas");
        auto* items = Hijo<TListBox>(lista, "LstGraficas");
        EXPECT_EQ(items->Items().ToQStringList(),
                  QStringList({"3 - Altas", "10 - Bajas", "11 - Horas por grupo"}));
        items->SetItemIndex(2);
        WhenModal([&](TForm* editor) {
            EXPECT_EQ(Hijo<TEdit>(editor, "EdtNombre")->Text(), "Horas por grupo");
            Hijo<TEdit>(editor, "EdtNombre")->SetText("Horas");
            Elegir(Hijo<TComboBox>(editor, "CmbTipo"), "Barras horizontales");
            Elegir(Hijo<TComboBox>(editor, "CmbAgregado"), "Suma");
            Hijo<TBitBtn>(editor, "BtnGuardar")->Click();
        });
        Hijo<TBitBtn>(lista, "BtnEditar")->Click();
        EXPECT_EQ(items->Items()[2], "11 - Horas");
        Hijo<TBitBtn>(lista, "BtnCerrar")->Click();
    });
    EXPECT_EQ(editar(0, &conexion, programa), 1);
    EXPECT_EQ(Filas("SELECT NOM_DGRA, ACT_ESTA, ACT_USUA FROM GN_DGRAF WHERE RMT_DGRA = 11"),
              QStringList({"Horas\tM\tADMIN"}));
    c = Abrir(11);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(qobject_cast<QHorizontalBarSeries*>(c->series().value(0)), nullptr);
    EXPECT_EQ(Barras(c).value(5), 120.0);
    CerrarVentanas();

    // Deleted after the confirmation; the others stay.
    dialogs.AnswerButton(mrYes);
    WhenModal([&](TForm* lista) {
        auto* items = Hijo<TListBox>(lista, "LstGraficas");
        items->SetSelected(2, true);
        Hijo<TBitBtn>(lista, "BtnEliminar")->Click();
        EXPECT_EQ(items->Count(), 2);
        Hijo<TBitBtn>(lista, "BtnCerrar")->Click();
    });
    EXPECT_EQ(eliminar(0, &conexion, programa), 1);
    EXPECT_EQ(dialogs.Last().Text, "¿Desea eliminar la gráfica \"Horas\"?");
    EXPECT_EQ(Filas("SELECT RMT_DGRA FROM GN_DGRAF WHERE FOR_DGRA = 'MNmTesal' ORDER BY RMT_DGRA"),
              QStringList({"3", "10"}));
}

TEST_F(Grafica, LeavingWithoutSavingStoresNothingAndANameIsRequired) {
    dialogs.AutoAcknowledge = true;
    WhenModal([&](TForm* f) {
        Hijo<TBitBtn>(f, "BtnGuardar")->Click(); // no name yet: a warning, the form stays
        EXPECT_TRUE(f->isVisible());
        Hijo<TBitBtn>(f, "BtnCancelar")->Click();
    });
    EXPECT_EQ(generar(0, &conexion, &datos, programa, usuario), 0);
    EXPECT_EQ(dialogs.Last().Text, "Escriba el nombre de la gráfica.");
    EXPECT_EQ(Filas("SELECT RMT_DGRA FROM GN_DGRAF WHERE FOR_DGRA = 'MNmTesal'").size(), 2);
}

TEST_F(Grafica, NumbersKeepTheirFullRange) {
    GuardarGrafica(40000, "Grande",
                   R"({"MireloGrafica":1,"Tipo":"BARRAS","Categoria":"COD_GRUT",)"
                   R"("Valor":"","Agregado":"CANTIDAD"})");
    QChart* c = Abrir(40000);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Barras(c), QList<double>(11, 1.0));
    CerrarVentanas();
    // The next chart made follows the highest number.
    WhenModal([&](TForm* f) {
        Hijo<TEdit>(f, "EdtNombre")->SetText("Siguiente");
        Hijo<TBitBtn>(f, "BtnGuardar")->Click();
    });
    EXPECT_EQ(generar(0, &conexion, &datos, programa, usuario), 1);
    EXPECT_EQ(Filas("SELECT NOM_DGRA FROM GN_DGRAF WHERE RMT_DGRA = 40001"), QStringList({"Siguiente"}));
}

TEST_F(Grafica, ADamagedOrForeignDefinitionIsRefusedAndDrawsNothing) {
    const char* malas[] = {
        "no es json",
        R"([1, 2])",
        R"({"MireloGrafica":2,"Tipo":"BARRAS","Categoria":"COD_GRUT","Agregado":"CANTIDAD"})",
        R"({"MireloGrafica":1,"Tipo":"RADAR","Categoria":"COD_GRUT","Agregado":"CANTIDAD"})",
        R"({"MireloGrafica":1,"Tipo":"BARRAS","Categoria":"COD_GRUT","Agregado":"CANTIDAD","Script":"x"})",
        R"({"MireloGrafica":1,"Tipo":"BARRAS","Categoria":"COD_GRUT; DROP TABLE X","Agregado":"CANTIDAD"})",
        R"({"MireloGrafica":1,"Tipo":"BARRAS","Categoria":"COD_GRUT","Agregado":"SUMA"})",
    };
    int numero = 100;
    for (const char* mala : malas) {
        GuardarGrafica(numero, "Mala", QByteArray(mala));
        try {
            abrir(0, &conexion, numero, programa, &datos);
            ADD_FAILURE() << "accepted: " << mala;
        } catch (const EConvertError& e) {
            EXPECT_TRUE(e.Message.startsWith("La definición de la gráfica no es válida: "))
                << e.Message.toStdString();
        }
        ++numero;
    }
    EXPECT_TRUE(Ventanas(QStringLiteral("FrmGrafica")).isEmpty());

    // A number nobody stored, a row without a definition, a column the screen lacks.
    GuardarGrafica(200, "Vacía", QByteArray());
    GuardarGrafica(201, "Otra pantalla",
                   R"({"MireloGrafica":1,"Tipo":"TORTA","Categoria":"COD_EMPL","Agregado":"CANTIDAD"})");
    struct Caso {
        int numero;
        const char* mensaje;
    };
    const Caso casos[] = {
        {77, "La gráfica número 77 no existe para el programa MNmTesal."},
        {200, "La gráfica \"Vacía\" no tiene definición guardada: complétela con Editar."},
        {201, "La gráfica usa el campo COD_EMPL, que la pantalla no tiene."},
    };
    for (const Caso& c : casos) {
        try {
            abrir(0, &conexion, c.numero, programa, &datos);
            ADD_FAILURE() << c.numero;
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message.toStdString(), c.mensaje);
        }
    }
}

TEST_F(Grafica, TextsAsWrittenWholeStepsForCountsAndAPieOfManySlicesLabelledBeside) {
    // Counts of one per group: whole steps on the value axis; the title shown exactly as typed.
    GuardarGrafica(400, "Conteo",
                   R"({"MireloGrafica":1,"Tipo":"BARRAS","Titulo":"PEÑA&<\"b>x","Categoria":"COD_GRUT",)"
                   R"("Valor":"","Agregado":"CANTIDAD"})");
    QChart* c = Abrir(400);
    ASSERT_NE(c, nullptr);
    vista->resize(640, 420);
    vista->grab();
    QStringList textos;
    for (QGraphicsItem* i : vista->scene()->items())
        if (auto* t = dynamic_cast<QGraphicsTextItem*>(i)) textos << t->toPlainText();
    EXPECT_TRUE(textos.contains(QStringLiteral("PEÑA&<\"b>x"))) << textos.join(" | ").toStdString();
    QValueAxis* eje = nullptr;
    for (QAbstractAxis* a : c->axes())
        if (auto* v = qobject_cast<QValueAxis*>(a)) eje = v;
    ASSERT_NE(eje, nullptr);
    ASSERT_GE(eje->tickCount(), 2);
    const double paso = (eje->max() - eje->min()) / (eje->tickCount() - 1);
    EXPECT_GE(paso, 1.0);
    EXPECT_EQ(std::floor(paso), paso);
    EXPECT_EQ(std::floor(eje->min()), eje->min());
    EXPECT_GE(eje->max(), 1.0);
    CerrarVentanas();

    // Eleven slices: no labels piled on the pie, the legend beside it names every one.
    GuardarGrafica(
        401, "Torta",
        R"({"MireloGrafica":1,"Tipo":"TORTA","Categoria":"COD_GRUT","Valor":"","Agregado":"CANTIDAD"})");
    QChart* t = Abrir(401);
    ASSERT_NE(t, nullptr);
    auto* torta = qobject_cast<QPieSeries*>(t->series().value(0));
    ASSERT_NE(torta, nullptr);
    ASSERT_EQ(torta->count(), 11);
    for (QPieSlice* s : torta->slices())
        EXPECT_FALSE(s->isLabelVisible()) << s->label().toStdString();
    EXPECT_TRUE(t->legend()->isVisible());
    const QList<QLegendMarker*> marcas = t->legend()->markers(torta);
    ASSERT_EQ(marcas.size(), 11);
    EXPECT_EQ(marcas[5]->label(), QStringLiteral("6: 1"));
    CerrarVentanas();
}

TEST_F(Grafica, TheAuditColumnsAreOfferedAndDrawnOnlyForAnAuditor) {
    GuardarGrafica(300, "Por usuario",
                   R"({"MireloGrafica":1,"Tipo":"BARRAS","Categoria":"ACT_USUA","Agregado":"CANTIDAD"})");
    for (bool auditor : {false, true}) {
        MarcarUsuarioAuditor(&conexion, auditor);
        QStringList categorias;
        WhenModal([&](TForm* f) {
            categorias = Hijo<TComboBox>(f, "CmbCategoria")->Items().ToQStringList();
            Hijo<TBitBtn>(f, "BtnCancelar")->Click();
        });
        EXPECT_EQ(generar(0, &conexion, &datos, programa, usuario), 0);
        ASSERT_FALSE(categorias.isEmpty());
        for (const char* campo : {"ACT_USUA", "ACT_HORA", "ACT_ESTA"})
            EXPECT_EQ(!categorias.filter(QLatin1String(campo)).isEmpty(), auditor)
                << campo << " auditor " << auditor;
        EXPECT_FALSE(categorias.filter(QStringLiteral("COD_GRUT")).isEmpty());
        // A stored chart over an audit column draws for the auditor only.
        if (auditor) {
            QChart* c = Abrir(300);
            ASSERT_NE(c, nullptr);
            EXPECT_TRUE(Categorias(c).contains("ADMIN")) << Categorias(c).join(", ").toStdString();
            CerrarVentanas();
        } else {
            try {
                abrir(0, &conexion, 300, programa, &datos);
                ADD_FAILURE() << "an audit column was drawn for a user who is no auditor";
            } catch (const EDatabaseError& e) {
                EXPECT_EQ(e.Message, "La gráfica usa el campo ACT_USUA, que la pantalla no tiene.");
            }
            EXPECT_TRUE(Ventanas(QStringLiteral("FrmGrafica")).isEmpty());
        }
    }
}

TEST_F(Grafica, EditingAndDeletingWithoutChartsSaySo) {
    XClientDataSet q;
    q.SetRemoteServer(&conexion);
    q.ProviderName = QStringLiteral("DtsPTemporal");
    q.SetCommandText("SELECT * FROM GN_DGRAF WHERE FOR_DGRA = 'MNmTesal'");
    q.Open();
    while (!q.IsEmpty())
        q.Delete();
    dialogs.AnswerButton(mrOk);
    dialogs.AnswerButton(mrOk);
    EXPECT_EQ(editar(0, &conexion, programa), 0);
    EXPECT_EQ(eliminar(0, &conexion, programa), 0);
    EXPECT_EQ(dialogs.Count(), 2);
    EXPECT_EQ(dialogs.Last().Text, "Este programa no tiene gráficas guardadas.");
}

} // namespace
