#pragma once
// A list of equally sized pictures that menus, tool bars and buttons draw by index.
#include "Classes.h"

#include <QIcon>
#include <QList>
#include <QPixmap>

class RT_EXPORT TImageList : public TComponent {
    Q_OBJECT
public:
    explicit TImageList(QObject* owner = nullptr);
    int Width = 16;
    int Height = 16;
    int Count() const { return static_cast<int>(m_images.size()); }
    // Adds a picture, scaled to the list's size when it differs; returns its index. The mask is accepted for
    // the callers' sake: Qt pictures carry their own transparency.
    int Add(const QPixmap& image, const QPixmap& mask = QPixmap());
    // Adds the module's bitmap of that resource name (EResNotFound when missing).
    int AddResource(const QString& resourceName);
    void Delete(int index);
    void Clear() { m_images.clear(); }
    // The picture at an index into bitmap; EInvalidOperation "Índice de la lista de imágenes no válido" when
    // out of range.
    void GetBitmap(int index, QPixmap& bitmap) const;
    QPixmap Bitmap(int index) const;
    QIcon Icon(int index) const { return QIcon(Bitmap(index)); }

private:
    QList<QPixmap> m_images;
};
