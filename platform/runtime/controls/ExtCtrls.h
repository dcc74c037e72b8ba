#pragma once
// Panels, bevels, images, splitters and scroll boxes.
#include "StdCtrls.h"

#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>

enum TPanelBevel { bvNone, bvLowered, bvRaised, bvSpace };
enum TBorderStyle { bsNoBorder, bsSingleBorder };

// A container that draws its caption in the middle (or at the side its alignment says) and a bevel.
class RT_EXPORT TPanel : public QFrame, public TControlMixin {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent = nullptr);
    QObject* Self() override { return this; }
    QString Caption() const override { return m_caption; }
    void SetCaption(const QString& c);
    TPanelBevel BevelOuter() const { return m_outer; }
    void SetBevelOuter(TPanelBevel b);
    TPanelBevel BevelInner() const { return m_inner; }
    void SetBevelInner(TPanelBevel b);
    int BevelWidth() const { return m_bevelWidth; }
    void SetBevelWidth(int w);
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment a);
    bool SetDesignProperty(const QByteArray& name, const QVariant& value) override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void updateFrame();
    QString m_caption;
    TPanelBevel m_outer = bvRaised;
    TPanelBevel m_inner = bvNone;
    int m_bevelWidth = 1;
    TAlignment m_alignment = taCenter;
};

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle { bsLowered, bsRaised };

class RT_EXPORT TBevel : public QFrame, public TControlMixin {
    Q_OBJECT
public:
    explicit TBevel(QWidget* parent = nullptr);
    QObject* Self() override { return this; }
    TBevelShape Shape() const { return m_shape; }
    void SetShape(TBevelShape s);
    TBevelStyle Style() const { return m_style; }
    void SetStyle(TBevelStyle s);
    bool SetDesignProperty(const QByteArray& name, const QVariant& value) override;

private:
    void updateFrame();
    TBevelShape m_shape = bsBox;
    TBevelStyle m_style = bsLowered;
};

class RT_EXPORT TImage : public QLabel, public TControlMixin {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent = nullptr);
    QObject* Self() override { return this; }
    QPixmap Picture() const { return m_picture; }
    void SetPicture(const QPixmap& p);
    bool Stretch() const { return hasScaledContents(); }
    void SetStretch(bool s) { setScaledContents(s); }
    bool Center() const { return m_center; }
    void SetCenter(bool c);
    bool SetDesignProperty(const QByteArray& name, const QVariant& value) override;

private:
    QPixmap m_picture;
    bool m_center = false;
};

// A bar that resizes the aligned control before it (the one on its top or left side) when dragged.
class RT_EXPORT TSplitter : public QFrame, public TControlMixin {
    Q_OBJECT
public:
    explicit TSplitter(QWidget* parent = nullptr);
    QObject* Self() override { return this; }
    int MinSize = 30;
    TNotifyEvent OnMoved;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    TControlMixin* resizedControl() const;
    QPoint m_start;
    int m_startSize = -1;
};

// A scrolling container: the controls placed in it live in its content widget, which follows the box's size
// (so client-aligned controls fill it) and scrolls when they need more room.
class RT_EXPORT TScrollBox : public QScrollArea, public TControlMixin {
    Q_OBJECT
public:
    explicit TScrollBox(QWidget* parent = nullptr);
    QObject* Self() override { return this; }
    // Whatever widget the box scrolls: a form definition may replace the one the box made for itself.
    QWidget* Content() const { return widget(); }
    TBorderStyle BorderStyle() const { return frameShape() == QFrame::NoFrame ? bsNoBorder : bsSingleBorder; }
    void SetBorderStyle(TBorderStyle b) {
        setFrameShape(b == bsNoBorder ? QFrame::NoFrame : QFrame::StyledPanel);
    }
    // Moves controls that were created directly on the box (as a form definition does) into the content.
    void AdoptChildren();
    bool SetDesignProperty(const QByteArray& name, const QVariant& value) override;

protected:
    void showEvent(QShowEvent* e) override;
    bool event(QEvent* e) override;
};
