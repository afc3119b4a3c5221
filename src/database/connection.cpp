#include "database/connection.hpp"

Connection::Step Connection::connect(const std::string &dataSource, const std::string &user,
                                     const std::string &password) {
    Step step = ENVIRONMENT;
    rc_ = SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    if (!succeeded(rc_)) env_ = SQL_NULL_HENV;
    if (succeeded(rc_)) {
        step = VERSION;
        rc_ = SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    }
    if (succeeded(rc_)) {
        step = HANDLE;
        rc_ = SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
        if (!succeeded(rc_)) dbc_ = SQL_NULL_HDBC;
    }
    if (succeeded(rc_)) {
        step = TIMEOUT;
        rc_ = SQLSetConnectAttr(dbc_, SQL_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(5), 0);
    }
    if (succeeded(rc_)) {
        step = CONNECT;
        rc_ = SQLConnect(dbc_, sqlText(dataSource), SQL_NTS, sqlText(user), SQL_NTS, sqlText(password),
                         SQL_NTS);
        connected_ = succeeded(rc_);
    }
    if (succeeded(rc_)) return NONE;
    SQLCHAR state[6] = {0}, text[200] = {0};
    SQLSMALLINT length = 0;
    native_ = 0;
    if (dbc_ != SQL_NULL_HDBC)
        SQLGetDiagRec(SQL_HANDLE_DBC, dbc_, 1, state, &native_, text, sizeof text, &length);
    else if (env_ != SQL_NULL_HENV)
        SQLGetDiagRec(SQL_HANDLE_ENV, env_, 1, state, &native_, text, sizeof text, &length);
    diagnostic_ = reinterpret_cast<char *>(text);
    disconnect();
    return step;
}

void Connection::disconnect() {
    if (connected_) SQLDisconnect(dbc_);
    if (dbc_ != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    if (env_ != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, env_);
    connected_ = false;
    dbc_ = SQL_NULL_HDBC;
    env_ = SQL_NULL_HENV;
}
