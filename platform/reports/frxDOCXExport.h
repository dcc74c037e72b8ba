#pragma once
// The Word-document export: prepared pages written as an Office Open XML document (.docx) that the word
// processors users have open as they are. Each prepared page becomes a section of its own paper size,
// orientation and margins; every text, picture and line keeps its place on the page as a positioned frame, so
// the document looks like the preview. An empty page gives an empty one-page document, which is what a
// mail-merge template starts from.
#include "frxExportPDF.h"

enum TfrxPictureType { gpPNG, gpJPG };

class FRX_EXPORT TfrxDOCXExport : public TfrxCustomExportFilter {
    Q_OBJECT
public:
    explicit TfrxDOCXExport(QObject* owner = nullptr);
    ~TfrxDOCXExport() override;

    // The folder a relative FileName is written to ("" = the working folder); with or without its delimiter.
    QString DefaultPath;
    // Asks through the dialog service before an existing file is replaced; a No leaves it as it was.
    bool OverwritePrompt = false;
    // Opens the written document with the desktop's application for it.
    bool OpenAfterExport = false;
    // How pictures are stored inside the document.
    TfrxPictureType PictureType = gpPNG;
    // Written into the document's properties.
    QString Title, Creator = QStringLiteral("Mirelo");

    // The file DoExport writes: FileName, under DefaultPath when FileName has no folder of its own.
    QString TargetFile() const;
    // Writes the document. The file is replaced only once the whole document is written; EfrxError (with the
    // reason) when it cannot be, and an existing file is then left untouched.
    void DoExport(const TfrxPreparedPages& pages) override;
    QString DefaultExt() const override { return QStringLiteral(".docx"); }
    QString FilterDesc() const override { return QStringLiteral("Documento de Word|*.docx"); }
};
