#pragma once
// The report designer window: the report's objects as a tree, the chosen object's properties in a table, the
// page drawn as designed, and commands to add and remove pages, bands and objects and to preview. It edits
// the report in place; what it offers goes through the same property declarations as the stored form.
#include "frxClass.h"

#include <QDialog>

class QLabel;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

class FRX_EXPORT TfrxDesignerForm : public QDialog {
    Q_OBJECT
public:
    explicit TfrxDesignerForm(TfrxReport* report, QWidget* parent = nullptr);
    ~TfrxDesignerForm() override;

    TfrxReport* Report() const { return FReport; }
    // The object whose properties are shown; nullptr for the report itself.
    TfrxComponent* Selected() const { return FSelected; }
    void Select(TfrxComponent* object);

    // Commands (the toolbar's); each leaves the new object selected. EfrxError when it does not fit there.
    TfrxReportPage* AddPage();
    TfrxBand* AddBand(const QString& className);
    TfrxView* AddObject(const QString& className);
    void DeleteSelected();
    // Sets one property of the selected object from its stored text; false (with the reason in the status
    // line) when the text does not fit the property.
    bool SetProperty(const QString& name, const QString& text);
    QString Status() const;

private:
    void rebuildTree();
    void fillProperties();
    TfrxReportPage* currentPage() const;
    TfrxBand* currentBand() const;

    TfrxReport* FReport;
    TfrxComponent* FSelected = nullptr;
    QTreeWidget* FTree = nullptr;
    QTableWidget* FProps = nullptr;
    QWidget* FCanvas = nullptr;
    QLabel* FStatus = nullptr;
    bool FFilling = false;
};
