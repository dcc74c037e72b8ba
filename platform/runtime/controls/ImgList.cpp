#include "ImgList.h"

#include "Graphics.h"

TImageList::TImageList(QObject* owner) : TComponent(owner) {}

int TImageList::Add(const QPixmap& image, const QPixmap&) {
    QPixmap p = image;
    if (!p.isNull() && (p.width() != Width || p.height() != Height))
        p = p.scaled(Width, Height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_images.append(p);
    return Count() - 1;
}

int TImageList::AddResource(const QString& resourceName) {
    return Add(LoadResourceBitmap(resourceName));
}

void TImageList::Delete(int index) {
    if (index < 0 || index >= Count())
        throw EInvalidOperation(QStringLiteral("Índice de la lista de imágenes no válido"));
    m_images.removeAt(index);
}

QPixmap TImageList::Bitmap(int index) const {
    if (index < 0 || index >= Count())
        throw EInvalidOperation(QStringLiteral("Índice de la lista de imágenes no válido"));
    return m_images[index];
}

void TImageList::GetBitmap(int index, QPixmap& bitmap) const {
    bitmap = Bitmap(index);
}
