// One ODBC 3 connection, the piece that #import, #export and the database-support mode
// share: the environment and connection handles, allocated and freed together.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string>

inline bool succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// A text as the call-level interface takes it; the text is not changed.
inline SQLCHAR *sqlText(const std::string &text) {
    return reinterpret_cast<SQLCHAR *>(const_cast<char *>(text.c_str()));
}

class Connection {
  public:
    // The step of connecting that failed, in the order they are taken.
    enum Step { NONE, ENVIRONMENT, VERSION, HANDLE, TIMEOUT, CONNECT };

    Connection() = default;
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    ~Connection() { disconnect(); }

    // Connects with a login timeout of 5 seconds; NONE, or the step that failed, after
    // which the handles are freed (the last return code stays in returnCode). The password
    // goes to the driver and nowhere else.
    Step connect(const std::string &dataSource, const std::string &user, const std::string &password);
    void disconnect();
    bool connected() const { return connected_; }
    SQLHENV environment() const { return env_; }
    SQLHDBC handle() const { return dbc_; }
    SQLRETURN returnCode() const { return rc_; }
    // The driver's account of the failed step, and its native error code.
    const std::string &diagnostic() const { return diagnostic_; }
    SQLINTEGER nativeError() const { return native_; }
    // Statements from here on run in one transaction, until finish.
    bool beginTransaction() const {
        return succeeded(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF, 0));
    }
    bool finish(bool commit) const {
        return succeeded(SQLEndTran(SQL_HANDLE_DBC, dbc_, commit ? SQL_COMMIT : SQL_ROLLBACK));
    }

  private:
    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    SQLRETURN rc_ = SQL_SUCCESS;
    bool connected_ = false;
    std::string diagnostic_;
    SQLINTEGER native_ = 0;
};
