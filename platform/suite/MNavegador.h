#pragma once
// The suite's data navigator: the component library's navigator, with the twelve hints its unit lists for
// screens whose navigator has none of its own.
#include "DBCtrls.h"

#include <QStringList>

// First, prior, next, last, insert, delete, edit, post, cancel, refresh, apply, cancel updates.
RT_EXPORT extern const QStringList BtnHintOpcion;

class RT_EXPORT TMNavegador : public TDBNavigator {
    Q_OBJECT
public:
    explicit TMNavegador(QWidget* parent = nullptr);
    ~TMNavegador() override;
};
