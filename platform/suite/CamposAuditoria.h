#pragma once
// Who may see the audit columns a row carries (ACT_USUA, ACT_HORA, ACT_ESTA: who changed it last, when and
// how). Only an auditor sees them: every field list a screen offers and every file or message that takes rows
// off the screen asks here, so the rule is written once.
#include "Classes.h"

#include <QString>

class TField;

// The name is one of the audit columns, in any letter case and with blanks around it ignored.
RT_EXPORT bool EsCampoAuditoria(const QString& pStNombreCampo);

// The title an auditor reads over an audit column wherever the screen lists it ("Usuario", "Fecha y Hora",
// "Estado"); empty for any other column.
RT_EXPORT QString TituloCampoAuditoria(const QString& pStNombreCampo);

// The column is kept from this user: an audit column for anyone who is not an auditor.
RT_EXPORT bool CampoAuditoriaOculto(const QString& pStNombreCampo, bool pBoUsuarioAuditor);

// A screen hands the suite's libraries its connection, not its user: it marks on the connection whether the
// user is an auditor, and the libraries read it there. A connection never marked counts as no auditor.
RT_EXPORT void MarcarUsuarioAuditor(QObject* pConexion, bool pBoUsuarioAuditor);
RT_EXPORT bool EsUsuarioAuditor(const QObject* pConexion);
