%@bd
