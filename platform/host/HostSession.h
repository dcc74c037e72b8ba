#pragma once
// The session the host hands to the module: where the server is, who signed on and what for.
#include <QString>

struct THostSession {
    QString Protocolo; // "DCOM" (remote data module) or a local-server protocol: "SQLITE", "PG", "TCP"
    QString DatoLogin;
    QString Servidor;
    QString Usuario;
    // The password; once the host has signed on, the one-time ticket the server gave for it. Never written
    // anywhere; cleared by the host once the module has it.
    QString Clave;
    QString Permisos; // company code, user-type letter and nine flags; from the server when not given
    QString Filtro;
    QString CliVersion;
    QString CliFecha;
};

// Checks the user and password against the chosen server, as the menu does before it starts a program, and
// takes the permission string from the server's answer when the session does not bring one. On success the
// password in Clave is replaced by the server's one-time sign-on ticket for the program, when it gives one.
// Returns the reason in Spanish when the server refuses or cannot be reached; empty on success.
QString IniciarSesionHost(THostSession& sesion);

// Leaves a fresh one-time launch token through the launch-parameter library beside the host. Returns false
// when the library or its export is missing.
bool DejarTokenLanzamiento(const QString& carpeta);

// The external filter as the module's load export takes it: the menu packs the condition in double quotes,
// and the module keeps only its first quoted or blank-separated piece that begins with AND. A plain condition
// typed on the command line ("AND COD_GRUT = 5") is packed so that it reaches the screen whole; a text
// already quoted is passed as it is. When nothing of a given filter could be used, the result is empty and
// pStAviso says why, in Spanish.
QString FiltroParaModulo(const QString& pStFiltro, QString& pStAviso);
