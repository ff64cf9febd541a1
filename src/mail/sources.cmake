# The problem-report mail: the connection to the mail server (QSslSocket,
# STARTTLS or implicit TLS, the certificate checked), the message and its
# composer, and the SMTP session that runs the whole dialogue.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/mail/tcp_socket.h
  ${CMAKE_CURRENT_LIST_DIR}/src/tcp_socket.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/mail/mail.h
  ${CMAKE_CURRENT_LIST_DIR}/src/mail.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/mail/smtp_session.h
  ${CMAKE_CURRENT_LIST_DIR}/src/smtp_session.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
