// The desktop's own dialogs as the Qt dialog service shows them: Qt's texts in Spanish.
#include "Dialogs.h"
#include "UiTestSupport.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

namespace {

// Runs fn on the modal dialog of that class once it shows (polled), then nothing else: fn closes it.
template <class T> void WhenDialog(std::function<void(T*)> fn) {
    auto* timer = new QTimer();
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, fn] {
        auto* d = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible()) {
            if (++*tries < 500) return;
            ADD_FAILURE() << "no " << T::staticMetaObject.className() << " is showing";
        } else {
            fn(d);
        }
        timer->stop();
        timer->deleteLater();
    });
    timer->start(10);
}

QStringList Texts(QWidget* w) {
    QStringList out;
    for (QLabel* l : w->findChildren<QLabel*>())
        if (l->isVisible() && !l->text().isEmpty()) out << l->text();
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
        if (b->isVisible() && !b->text().isEmpty()) out << b->text();
    return out;
}

class QtDialogs : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        SetDialogService(nullptr);
    }
    void TearDown() override {
        dialogs.Install();
        UiTest::TearDown();
    }
};

// Each dialog of the desktop shows Qt's texts in Spanish, and Escape closes it without an answer.
TEST_F(QtDialogs, FileFolderAndColourDialogsSpeakSpanish) {
    struct Case {
        const char* what;
        std::function<bool()> run;
        QStringList texts; // all of them shown
    };
    QString folder;
    const Case cases[] = {
        {"open",
         [] {
             TOpenDialog d;
             d.Filter = "Archivos XML|*.xml";
             return d.Execute();
         },
         {"Ver en:", "&Nombre de fichero:", "Ficheros de tipo:", "&Abrir", "Cancelar"}},
        {"save",
         [] {
             TSaveDialog d;
             return d.Execute();
         },
         {"&Guardar", "Cancelar", "Guardar como"}},
        {"folder",
         [&] { return SelectDirectory("Carpeta de destino", "", folder); },
         {"Directorio:", "&Seleccionar", "Cancelar", "Carpeta de destino"}},
        {"colour",
         [] {
             TColorDialog d;
             return d.Execute();
         },
         {"Selecciona color", "Colores &básicos", "&Colores personalizados", "Aceptar", "Cancelar"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList seen;
        WhenDialog<QDialog>([&](QDialog* d) {
            seen = Texts(d);
            seen << d->windowTitle();
            QTest::keyClick(d, Qt::Key_Escape);
        });
        EXPECT_FALSE(c.run()) << "Escape answers nothing";
        for (const QString& t : c.texts)
            EXPECT_TRUE(seen.contains(t)) << t.toStdString() << " not in " << seen.join(" | ").toStdString();
        EXPECT_FALSE(seen.contains("Cancel")) << seen.join(" | ").toStdString();
    }
    // The kinds of entry the file dialog's list shows.
    for (const char* kind : {"Folder", "File", "Drive"})
        EXPECT_NE(QCoreApplication::translate("QAbstractFileIconProvider", kind), QLatin1String(kind))
            << kind;
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "Folder"), "Carpeta");
}

// The file dialog's list writes a file's date day first whatever the machine's locale, and the dialog starts
// in the folder given with the file name given; the name typed comes back whole.
TEST_F(QtDialogs, FileDialogListsDatesDayFirstAndKeepsTheGivenName) {
    QTemporaryDir dir;
    QFile f(dir.filePath("nomina.xml"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<x/>");
    f.flush();
    f.setFileTime(QDateTime(QDate(2026, 2, 15), QTime(10, 30)), QFileDevice::FileModificationTime);
    f.close();
    QString fecha, tipo, nombre;
    WhenDialog<QFileDialog>([&](QFileDialog* d) {
        auto* lista = d->findChild<QTreeView*>();
        const bool listado = QTest::qWaitFor(
            [&] {
                QAbstractItemModel* m = lista->model();
                const QModelIndex raiz = lista->rootIndex();
                for (int i = 0; i < m->rowCount(raiz); ++i)
                    if (m->index(i, 0, raiz).data().toString() == "nomina.xml")
                        fecha = m->index(i, 3, raiz).data().toString(),
                        tipo = m->index(i, 2, raiz).data().toString();
                return !fecha.isEmpty();
            },
            5000);
        EXPECT_TRUE(listado) << "the file is not in the dialog's list";
        auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
        nombre = edit ? edit->text() : QString();
        edit->setText("salida.xml");
        QTest::keyClick(edit, Qt::Key_Return);
    });
    TSaveDialog d;
    d.InitialDir = dir.path();
    d.FileName = "nomina.xml";
    ASSERT_TRUE(d.Execute());
    EXPECT_EQ(fecha, "15/02/2026 10:30");
    // The kind of file from the desktop's list of types, in Spanish where the list has it.
    EXPECT_NE(tipo, "XML document");
    EXPECT_EQ(nombre, "nomina.xml");
    EXPECT_EQ(d.FileName, dir.filePath("salida.xml"));
}

TEST_F(QtDialogs, StandardButtonsOfAnyDialogAreSpanish) {
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Save |
                         QDialogButtonBox::Close | QDialogButtonBox::Yes | QDialogButtonBox::No);
    const struct {
        QDialogButtonBox::StandardButton button;
        const char* text;
    } cases[] = {
        {QDialogButtonBox::Ok, "Aceptar"},   {QDialogButtonBox::Cancel, "Cancelar"},
        {QDialogButtonBox::Save, "Guardar"}, {QDialogButtonBox::Close, "Cerrar"},
        {QDialogButtonBox::Yes, "Sí"},       {QDialogButtonBox::No, "No"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(box.button(c.button)->text().remove('&'), QString::fromUtf8(c.text));
}

} // namespace
