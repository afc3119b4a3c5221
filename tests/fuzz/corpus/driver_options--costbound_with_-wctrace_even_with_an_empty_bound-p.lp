%@TB
