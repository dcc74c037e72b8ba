#pragma once
// The lookup dialog that the screens' lookup buttons open. Created hidden by the module's load; its list,
// search and choice are not built yet.
#include "Forms.h"

class TCaptura : public TForm {
    Q_OBJECT
public:
    explicit TCaptura(QObject* owner = nullptr);
    ~TCaptura() override;
};
